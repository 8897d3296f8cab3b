/*
 * Offers one interface over two kinds of board: the general one passes everything to the system
 * clipboard, while named ones keep their data inside this process. Reads and writes choose between
 * them by the flag set at construction.
 */
#include "platform/desktop/Pasteboard.h"

#include <map>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace desktop {

Pasteboard& Pasteboard::general()
{
    // Never deleted, so the reference stays good even while the program's statics are being
    // destroyed.
    static Pasteboard* board = new Pasteboard(true);
    return *board;
}

Pasteboard& Pasteboard::withName(const QString& name)
{
    static std::map<QString, std::unique_ptr<Pasteboard>> boards;
    auto& board = boards[name];
    if (!board)
        board.reset(new Pasteboard(false));
    return *board;
}

Pasteboard::Pasteboard(bool general)
    : m_general(general)
{
}

Pasteboard::~Pasteboard() = default;

void Pasteboard::clearContents()
{
    if (m_general)
        QGuiApplication::clipboard()->clear();
    else
        m_named.reset();
}

void Pasteboard::writeFiles(const QList<QUrl>& files)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(files);
    QStringList paths;
    // The word copy, then one encoded URL per line, with no line break at the end.
    QByteArray copied = "copy";
    for (const QUrl& file : files) {
        paths << file.toLocalFile();
        copied += '\n' + file.toEncoded();
    }
    data->setText(paths.join('\n'));
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    if (m_general)
        QGuiApplication::clipboard()->setMimeData(data.release());
    else
        m_named = std::move(data);
}

const QMimeData* Pasteboard::contents() const
{
    // On a named board the pointer lasts only until the next write or clear.
    return m_general ? QGuiApplication::clipboard()->mimeData() : m_named.get();
}

QList<QUrl> Pasteboard::files() const
{
    const QMimeData* data = contents();
    return data ? data->urls() : QList<QUrl>();
}

} // namespace desktop
