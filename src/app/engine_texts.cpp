// The table of the core's message texts, for translating formatted messages.
#include "app/engine_texts.h"

#include <iterator>

#include "platform/texts.h"
#include "res/messages.h"
#include "save/save_messages.h"
#include "script/script_messages.h"
#include "text/text_messages.h"

namespace {

// A message made from two formats matches the first listed: the quoted file name before the
// bare request.
const char* const kMessages[] = {
    kMsgOutOfMemory,       kMsgFileOpenFailed,    kMsgFileCreateFailed,   kMsgTooManyPacks,
    kMsgResourceOpenFailed, kMsgUnpackFailed,     kMsgPackFailed,         kMsgDataTruncated,
    kMsgScriptNotFound,    kMsgImportArgCount,    kMsgImportLinkFailed,   kMsgExportDuplicate,
    kMsgStackExhausted,    kMsgTooManyArrays,     kMsgTooManyTexts,       kMsgNotVisualData,
    kMsgUndefinedData,     kMsgNotPartsData,      kMsgPartsIntoBuffer,    kMsgNotMaskData,
    kMsgMaskIntoBuffer,    kMsgMaskSizeMismatch,  kMsgStylerCharLimit,    kMsgStylerTextTooLong,
    kMsgNotSoundData,      kMsgUnusableSoundData, kMsgAudioCreateFailed,  kMsgDecoderCreateFailed,
    kMsgFontMissing,       kMsgScriptDamaged,     kMsgScriptBadCode,      kSaveCaptionText,
    kLoadCaptionText,      kUnusedSlotFormat,     kRestoreRefused,        kSystemSaveRefusedKept,
    kSystemSaveRefusedNotKept,
    kSaveEndMissing,       kSaveSurfacesTooLarge,
};

}  // namespace

const char* const* EngineMessageTexts(size_t& count) {
  count = std::size(kMessages);
  return kMessages;
}

void UseEngineTexts(const Texts* texts) {
  SetTexts(texts);
  size_t count = 0;
  const char* const* formats = EngineMessageTexts(count);
  SetTextFormats(formats, count);
}
