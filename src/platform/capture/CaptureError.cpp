/*
 * Keeps the message as UTF-8 bytes that what() can point into.
 */
#include "platform/capture/CaptureError.h"

namespace capture {

CaptureError::CaptureError(const QString& text)
    : m_text(text.toStdString())
{
}

} // namespace capture
