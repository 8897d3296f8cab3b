#pragma once

#include <memory>
#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

namespace desktop {

// Somewhere to put copied things: the desktop's clipboard, or a named board inside this process
// (X has no named pasteboards; the program's own checks use one so the user's clipboard stays
// untouched).
class Pasteboard {
public:
    static Pasteboard& general();
    // The same board for the same name, for the life of the process.
    static Pasteboard& withName(const QString& name);

    ~Pasteboard();

    void clearContents();
    // Puts files on the board in the forms file managers and editors read: a URI list, the paths
    // as text, and GNOME's copied-files list.
    void writeFiles(const QList<QUrl>& files);

    // What the board holds now; null when it is empty.
    const QMimeData* contents() const;
    QList<QUrl> files() const;

private:
    explicit Pasteboard(bool general);

    bool m_general;
    std::unique_ptr<QMimeData> m_named;
};

} // namespace desktop
