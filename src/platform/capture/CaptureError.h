#pragma once

#include <QException>
#include <QString>
#include <string>

namespace capture {

// A capture or recording failure; what() is the text shown to the user. It travels through
// QFuture (a QException), so a failed start or stop rethrows it where the future is read.
class CaptureError : public QException {
public:
    explicit CaptureError(const QString& text);

    const char* what() const noexcept override { return m_text.c_str(); }
    QString text() const { return QString::fromStdString(m_text); }

    void raise() const override { throw *this; }
    CaptureError* clone() const override { return new CaptureError(*this); }

private:
    std::string m_text;
};

} // namespace capture
