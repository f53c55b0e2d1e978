/*
 * Turns message-stream callbacks into desktop updates: a completed message replaces the
 * clipboard's text or becomes the game area's accessible description, and a cleared page empties
 * that description but leaves the clipboard alone.
 */
#include "qt_message_listeners.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace {

QString FromUtf8(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

void Describe(QWidget* area, const QString& text) {
  // An unchanged description is not announced again; a null area is ignored.
  if (!area || area->accessibleDescription() == text) return;
  area->setAccessibleDescription(text);
  QAccessibleEvent event(area, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void QtMessageClipboard::MessageCompleted(int /*styler*/, std::string_view utf8) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(FromUtf8(utf8));
}

void QtMessageAccessibility::MessageCompleted(int /*styler*/, std::string_view utf8) { Describe(area_, FromUtf8(utf8)); }

void QtMessageAccessibility::PageCleared(int /*styler*/) { Describe(area_, QString()); }
