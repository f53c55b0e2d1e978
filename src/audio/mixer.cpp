// The mixer: buffers, their controls and the mixing pass.
#include "audio/mixer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "res/memory.h"

namespace {

// Hundredths of a decibel to an amplitude factor; the silent end is exactly 0.
float Amplitude(int32_t hundredths) {
  // The formula below would still give a tiny factor at the silent end. The cut to exactly 0 lets
  // MixInto recognise a silent buffer by comparing its gains with 0.
  if (hundredths <= kSoundVolumeSilent) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  // For example, -2000 gives 10^-1 = 0.1 and -600 gives about 0.5.
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Format tag 1 is plain PCM. The lowest rate keeps step_ above 0, which Run divides by, and the
// blockAlign test (16-bit stereo: 2 * 16 / 8 = 4) makes the byte offsets agree with the sample
// strides Run uses.
bool Accepted(const WaveFormat& f) {
  return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= 100 &&
         f.samplesPerSec <= 384000 && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

}  // namespace

class HMixerBuffer : public SoundBuffer {
 public:
  HMixerBuffer(HMixer& mixer, const WaveFormat& format, uint32_t bytes)
      : mixer_(mixer), format_(format), data_(bytes, format.bitsPerSample == 8 ? 0x80 : 0) {
    frames_ = bytes / format.blockAlign;
    step_ = (static_cast<uint64_t>(format.samplesPerSec) << 32) / kMixRate;
    UpdateGains();
  }
  // The sample memory is counted in the memory budget by CreateBuffer; given back here.
  ~HMixerBuffer() override {
    mixer_.Remove(this);
    ReleaseMemory(data_.size());
  }

  // Treats the memory as a ring: with 1000 bytes, offset 900 and 300 bytes wanted, region 1 is the
  // 100 bytes at 900 and region 2 the 200 bytes at 0. After true the mutex stays held until
  // Unlock, and mixing waits that long; after false it is not held and Unlock must not be called.
  bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
            uint32_t* size2) override {
    uint32_t size = static_cast<uint32_t>(data_.size());
    if (offset >= size || bytes > size || bytes == 0) return false;
    mixer_.mutex_.lock();
    uint32_t first = std::min(bytes, size - offset);
    *region1 = data_.data() + offset;
    *size1 = first;
    if (region2) *region2 = first < bytes ? data_.data() : nullptr;
    if (size2) *size2 = bytes - first;
    // Without a second region the wrapped part cannot be handed out, so the request is refused and
    // the mutex given back.
    if (!region2 && first < bytes) {
      mixer_.mutex_.unlock();
      return false;
    }
    return true;
  }
  // Must run on the thread that called Lock, since a recursive mutex belongs to its locking
  // thread.
  void Unlock(void*, uint32_t, void*, uint32_t) override { mixer_.mutex_.unlock(); }

  void SetVolume(int32_t volume) override {
    std::lock_guard lock(mixer_.mutex_);
    volume_ = std::clamp(volume, kSoundVolumeSilent, kSoundVolumeFull);
    UpdateGains();
  }
  void SetPan(int32_t pan) override {
    std::lock_guard lock(mixer_.mutex_);
    pan_ = std::clamp(pan, kSoundPanLeft, kSoundPanRight);
    UpdateGains();
  }
  void SetCurrentPosition(uint32_t offset) override {
    std::lock_guard lock(mixer_.mutex_);
    // Rounds down to a whole frame: with 4-byte frames, offset 10 becomes frame 2. Offsets past
    // the end stop at frames_, the end position.
    uint64_t frame = std::min<uint64_t>(offset / format_.blockAlign, frames_);
    position_ = frame << 32;
  }
  void Play(bool looping) override {
    std::lock_guard lock(mixer_.mutex_);
    if (frames_ == 0) return;
    // A stopped buffer standing at its end starts over; any other one goes on from where it was.
    // For a buffer already playing only the looping flag changes.
    if (!playing_ && (position_ >> 32) >= frames_) position_ = 0;
    playing_ = true;
    looping_ = looping;
  }
  void Stop() override {
    std::lock_guard lock(mixer_.mutex_);
    playing_ = false;
  }
  bool IsPlaying() const override {
    std::lock_guard lock(mixer_.mutex_);
    return playing_;
  }
  uint32_t GetCurrentPosition() const override {
    std::lock_guard lock(mixer_.mutex_);
    uint64_t frame = position_ >> 32;
    // A sound can end exactly with a pass. position_ then stays at the end until the next pass
    // handles it, and is reported as 0 here.
    if (frame >= frames_) frame = 0;
    return static_cast<uint32_t>(frame * format_.blockAlign);
  }
  uint32_t Size() const override { return static_cast<uint32_t>(data_.size()); }
  const WaveFormat& Format() const override { return format_; }

  // Adds this buffer's next `frames` output frames into `acc` (interleaved stereo floats,
  // full scale 32768). Called with the mixer's mutex held.
  void MixInto(float* acc, uint32_t frames) {
    if (!playing_ || frames_ == 0) return;
    if (gainL_ == 0.0f && gainR_ == 0.0f) {
      Skip(frames);  // silent, but time goes on for it
      return;
    }
    bool stereo = format_.channels == 2;
    if (format_.bitsPerSample == 16) {
      if (stereo) Run<int16_t, true>(acc, frames);
      else Run<int16_t, false>(acc, frames);
    } else {
      if (stereo) Run<uint8_t, true>(acc, frames);
      else Run<uint8_t, false>(acc, frames);
    }
  }

  bool playing() const { return playing_; }
  // True when MixInto would add anything: playing, with data and a gain that is not zero.
  bool Audible() const { return playing_ && frames_ != 0 && !(gainL_ == 0.0f && gainR_ == 0.0f); }

 private:
  static float Sample(const int16_t* p) { return static_cast<float>(*p); }
  // Moves the middle value 128 to 0 and scales to the 16-bit range: 0 becomes -32768 and 255
  // becomes 32512.
  static float Sample(const uint8_t* p) { return static_cast<float>((static_cast<int>(*p) - 128) * 256); }

  // Splits the wanted frames into runs that each stop at the end of the data or of the request.
  // Between runs the position wraps or the sound ends. Sample type and channel count are template
  // parameters, so the inner loops do not test them for each sample.
  template <class T, bool kStereo>
  void Run(float* acc, uint32_t frames) {
    const T* src = reinterpret_cast<const T*>(data_.data());
    constexpr int kCh = kStereo ? 2 : 1;
    const uint64_t end = static_cast<uint64_t>(frames_) << 32;
    const float gl = gainL_, gr = gainR_;
    const uint64_t step = step_;
    constexpr float kFrac = 1.0f / 4294967296.0f;
    uint64_t pos = position_;
    uint32_t i = 0;
    while (i < frames) {
      if (pos >= end) {
        if (!looping_) {
          playing_ = false;
          // Rewound, so the next Play starts from the beginning. The rest of acc is left as it is,
          // which is silence from this buffer.
          pos = 0;
          break;
        }
        // A remainder, not one subtraction, because a step of several frames can pass a very short
        // buffer more than once. The fraction survives: in 3 frames, 7.5 becomes 1.5.
        pos %= end;
      }
      // The frames until the end of the data: a run with no end test inside.
      uint64_t left = (end - pos + step - 1) / step;
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, frames - i));
      float* a = acc + 2 * static_cast<size_t>(i);
      if (step == (1ull << 32) && static_cast<uint32_t>(pos) == 0) {
        // At the output rate: a straight copy, sample-exact.
        const T* p = src + static_cast<size_t>(pos >> 32) * kCh;
        for (uint32_t k = 0; k < n; ++k, p += kCh) {
          float l = Sample(p);
          a[2 * k] += l * gl;
          a[2 * k + 1] += (kStereo ? Sample(p + 1) : l) * gr;
        }
        pos += static_cast<uint64_t>(n) << 32;
      } else {
        // The last frame has no successor. A looping sound blends it into frame 0, so the seam is
        // smooth; otherwise it is blended with itself, which avoids reading past data_.
        const uint32_t wrap = looping_ ? 0 : frames_ - 1;
        for (uint32_t k = 0; k < n; ++k, pos += step) {
          uint32_t idx = static_cast<uint32_t>(pos >> 32);
          uint32_t next = idx + 1 < frames_ ? idx + 1 : wrap;
          float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFrac;
          const T* p0 = src + static_cast<size_t>(idx) * kCh;
          const T* p1 = src + static_cast<size_t>(next) * kCh;
          float l = Sample(p0);
          // Between samples 100 and 200, a fraction of 0.25 gives 125.
          l += (Sample(p1) - l) * t;
          float r = l;
          if constexpr (kStereo) {
            r = Sample(p0 + 1);
            r += (Sample(p1 + 1) - r) * t;
          }
          a[2 * k] += l * gl;
          a[2 * k + 1] += r * gr;
        }
      }
      i += n;
    }
    position_ = pos;
  }

  // Moves the position as Run would, without touching samples, so a muted sound still ends on time
  // and is at the right place when its volume comes back.
  void Skip(uint32_t frames) {
    const uint64_t end = static_cast<uint64_t>(frames_) << 32;
    uint64_t pos = position_ + step_ * frames;
    if (pos >= end) {
      if (looping_) pos %= end;
      else {
        playing_ = false;
        pos = 0;
      }
    }
    position_ = pos;
  }

  // Needs the mutex once the buffer is registered. Pan only lowers the side it moves away from:
  // 600 leaves the right at full level and brings the left to about 0.5.
  void UpdateGains() {
    float level = Amplitude(volume_);
    gainL_ = level * (pan_ > 0 ? Amplitude(-pan_) : 1.0f);
    gainR_ = level * (pan_ < 0 ? Amplitude(pan_) : 1.0f);
  }

  HMixer& mixer_;
  WaveFormat format_;
  std::vector<uint8_t> data_;
  uint32_t frames_ = 0;
  uint64_t step_ = 0;      // source frames per output frame, 32.32 fixed point
  uint64_t position_ = 0;  // source frame, 32.32 fixed point
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  float gainL_ = 1.0f, gainR_ = 1.0f;
  bool playing_ = false;
  bool looping_ = false;
};

HMixer::~HMixer() {
  // Buffers that outlive the mixer must not reach back into it; their owners release them
  // first (the sound device does), so nothing is left here in a correct program.
  std::lock_guard lock(mutex_);
  buffers_.clear();
}

std::unique_ptr<SoundBuffer> HMixer::CreateBuffer(const WaveFormat& format, uint32_t bytes) {
  if (!Accepted(format) || bytes < format.blockAlign) return nullptr;
  // Sample memory is decoded data: counted in the memory budget, and no buffer past it (the
  // caller then has no buffer, as for a format the output cannot take).
  if (!TryReserveMemory(bytes)) return nullptr;
  std::unique_ptr<HMixerBuffer> buffer;
  try {
    buffer = std::make_unique<HMixerBuffer>(*this, format, bytes);
  } catch (const std::bad_alloc&) {
    ReleaseMemory(bytes);
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  buffers_.push_back(buffer.get());
  return buffer;
}

void HMixer::Remove(HMixerBuffer* buffer) {
  std::lock_guard lock(mutex_);
  auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it != buffers_.end()) buffers_.erase(it);
}

void ConvertMixedSamples(const float* acc, int16_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Clamping first, then rounding, gives what rounding and then clamping gives (the bounds are
  // integers and rounding keeps order); the conversion rounds to nearest even as nearbyint does
  // in the default rounding mode, and the pack cannot saturate any more.
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i), lo), hi);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i + 4), lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < n; ++i) {
    float v = std::nearbyint(acc[i]);
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

void HMixer::Mix(int16_t* out, uint32_t frames) {
  std::lock_guard lock(mutex_);
  const size_t n = 2 * static_cast<size_t>(frames);
  if (accumulator_.size() < n) accumulator_.resize(n);
  float* acc = accumulator_.data();
  bool audible = false;
  for (HMixerBuffer* b : buffers_) audible |= b->Audible();
  if (!audible) {
    // Nothing to hear: silent buffers only move on, and the output is silence, without the
    // sum or its conversion.
    for (HMixerBuffer* b : buffers_) b->MixInto(acc, frames);
    std::memset(out, 0, n * sizeof *out);
    return;
  }
  std::fill(acc, acc + n, 0.0f);
  for (HMixerBuffer* b : buffers_) b->MixInto(acc, frames);
  ConvertMixedSamples(acc, out, n);
}

int HMixer::BufferCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(buffers_.size());
}

int HMixer::PlayingCount() {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (HMixerBuffer* b : buffers_) n += b->playing() ? 1 : 0;
  return n;
}
