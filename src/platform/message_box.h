#pragma once
// The start-up message box: one OK button where a display exists, and always
// the standard error stream.

namespace rv {

// "title: text" on the standard error stream, then the box. At most 1023
// characters of text.
void message_box(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Only the box (the text has gone to the standard error stream already).
void message_box_window(const char* title, const char* text);

}  // namespace rv
