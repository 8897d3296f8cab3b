// The recording card: where it lands, its buttons, and its 8-second auto-hide that a resting
// pointer holds off.
#include "app/panels/HideTask.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "app/panels/Screens.h"
#include "app/recording/CardView.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingThumbnail.h"
#include "platform/desktop/Pasteboard.h"
#include "support/PanelTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace panels_test;

namespace {

// Every test works on the one shared card. SetUp saves its auto-hide time and shortens it;
// TearDown closes the card and puts the time back, so the next SetUp again reads the real default.
class RecordingCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The markup in the name is there for the tooltip check, and its spaces and angle brackets
        // also make the encoded URL differ from the plain path.
        const QString path = folder.filePath("Quillcast <img src=x> Recording.mp4");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
        recording.url = path.toStdString();
        recording.duration = 3725;
        movePointer({20, 20}); // away from where the card lands
        // Has to be read before the next line overwrites it; the eight-second test checks this
        // saved value, not the live one.
        m_shown = card.hideTask().delay();
        card.hideTask().setDelay(kShortDelay);
    }
    void TearDown() override
    {
        card.close();
        card.hideTask().setDelay(m_shown);
    }

    // The card's own time is checked once; the other tests wait a short one.
    static constexpr std::chrono::milliseconds kShortDelay {400};

    CardView* view() const { return card.panel()->findChild<CardView*>(); }
    // Finds a button by its exact text and returns null when none matches. The tests use the
    // result directly, so a renamed title must be changed there too.
    PanelButton* button(const QString& title) const
    {
        for (PanelButton* b : view()->buttons()) {
            if (b->text() == title)
                return b;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    Recording recording;
    RecordingCard& card = RecordingCard::shared();
    std::chrono::milliseconds m_shown {};
};

TEST_F(RecordingCardTest, ShowsForEightSeconds)
{
    EXPECT_EQ(m_shown, std::chrono::seconds(8));
}

TEST_F(RecordingCardTest, LandsInTheBottomRightCornerWithItsButtonsAndBadge)
{
    card.show(recording);
    OverlayPanel* panel = card.panel();
    const Rect visible = Screens::visibleFrame(Screens::withMouse());
    EXPECT_EQ(panel->frame().maxX(), visible.maxX() - 16);
    EXPECT_EQ(panel->frame().minY(), visible.minY() + 16);
    EXPECT_EQ(panel->frame().width(), CardView::kWidth + 8);
    EXPECT_EQ(capturable(panel->windowNumber()), false);
    EXPECT_TRUE(card.hideTask().isActive());

    QStringList titles;
    for (PanelButton* b : view()->buttons())
        titles << b->text();
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(titles, (QStringList {"Edit", "Copy", "Share", "Show in Finder", "Close"}));
    EXPECT_EQ(button("Share")->toolTip(), "Share");
    // The title and the tooltip differ for this button: lookups go by the title, while the tooltip
    // names the file manager.
    EXPECT_EQ(button("Show in Finder")->toolTip(), "Show in File Manager");
    RecordingThumbnail* thumbnail = view()->thumbnail();
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
    EXPECT_EQ(thumbnail->badgeText(), "1:02:05");
    EXPECT_EQ(thumbnail->accessibleName(), "Recording, 1:02:05");
    // The file name is shown as it is, never read as markup.
    EXPECT_TRUE(thumbnail->toolTip().contains("Quillcast &lt;img src=x&gt; Recording.mp4"));

    // Below an hour the hour part is dropped, and the fraction is cut off, not rounded: 65.9 gives
    // 01:05. Showing again without closing must also refresh the badge.
    recording.duration = 65.9;
    card.show(recording);
    EXPECT_EQ(view()->thumbnail()->badgeText(), "01:05");
}

TEST_F(RecordingCardTest, CopyPutsTheFileOnTheBoardInEveryFormFileManagersRead)
{
    card.show(recording);
    desktop::Pasteboard& board = desktop::Pasteboard::withName("card-test");
    card.copy(board);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(recording.url.string()));
    EXPECT_EQ(board.files(), QList<QUrl> {url});
    const QMimeData* data = board.contents();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), url.toLocalFile());
    // This format is the word copy, a line break and the percent-encoded URL, unlike the text form
    // above, which holds the plain local path.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    EXPECT_EQ(Notice::shared().text(), "Copied");
    EXPECT_TRUE(card.hideTask().isActive()); // copying does not touch the auto-hide
}

TEST_F(RecordingCardTest, EditHidesAtOnceAndShareHoldsTheCard)
{
    card.show(recording);
    QSignalSpy edits(&card, &RecordingCard::editRequested);
    card.edit();
    // Checked with no wait in between, so edit() must hide the panel directly and not through the
    // fade.
    EXPECT_FALSE(card.panel()->isVisible());
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.front().front().toString().toStdString(), recording.url.string());

    card.show(recording);
    const quint32 activeBefore = activeWindow();
    card.share();
    OverlayPanel* picker = card.sharePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    // Sharing stops the auto-hide, which would otherwise take the card away while the picker is in
    // use.
    EXPECT_FALSE(card.hideTask().isActive());
    EXPECT_GE(picker->frame().minY(), card.panel()->frame().maxY() - 1); // above the card
    EXPECT_EQ(activeWindow(), activeBefore);
    card.share();
    // The second share() may already have destroyed the first picker, so from here its pointer is
    // only compared, never followed.
    EXPECT_NE(card.sharePicker(), picker);
}

TEST_F(RecordingCardTest, HidesAfterItsTimeButStaysWhileThePointerRestsOnIt)
{
    card.hideTask().setDelay(std::chrono::seconds(60)); // the pointer gets there first
    card.show(recording);
    OverlayPanel* panel = card.panel();
    QSignalSpy hidden(&card.hideTask(), &HideTask::hidden);
    const Rect frame = panel->frame();
    movePointer({frame.midX(), frame.midY()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.hovering(); }, 2000));
    // Shortened only once hovering is reported. From here a resting pointer is all that keeps the
    // card, since the short time would soon run out.
    card.hideTask().setDelay(kShortDelay);
    QTest::qWait(int(kShortDelay.count() + HideTask::kFade.count()) * 2); // past a whole run
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->alphaValue(), 1.0);
    EXPECT_EQ(hidden.count(), 0);

    QElapsedTimer left;
    movePointer({20, 20});
    left.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.hovering(); }, 2000));
    ASSERT_TRUE(hidden.wait(5000));
    // The time counts from the pointer's leaving: the full delay must pass again, however long the
    // card had been up before.
    EXPECT_GE(left.elapsed(), kShortDelay.count());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(RecordingCardTest, TheSharePickerGoesWithTheCard)
{
    struct Row {
        const char* name;
        std::function<void(RecordingCard&, const Recording&)> leave;
    };
    const Row rows[] {
        {"hidden by its timer once the pointer left",
            [](RecordingCard& c, const Recording&) {
                // The spy exists before the hover ends, so the signal cannot be missed. Ending the
                // hover by a direct call starts the hide without moving the real pointer.
                QSignalSpy hidden(&c.hideTask(), &HideTask::hidden);
                c.setHovering(false);
                ASSERT_TRUE(hidden.wait(5000));
            }},
        {"closed", [](RecordingCard& c, const Recording&) { c.close(); }},
        {"showing the next movie", [](RecordingCard& c, const Recording& r) { c.show(r); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        card.show(recording);
        card.share();
        // A QPointer turns null when its object is destroyed, so the wait below can tell a deleted
        // picker from one that is merely hidden. The wait also runs the event loop, which a
        // deferred deletion needs.
        const QPointer<OverlayPanel> picker = card.sharePicker();
        ASSERT_TRUE(picker && picker->isVisible());
        // A failed ASSERT inside a row's function returns only from that function; the checks
        // below still run for the row.
        row.leave(card, recording);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !picker; }, 2000)) << "the picker is gone";
        EXPECT_EQ(card.sharePicker(), nullptr);
    }
}

} // namespace
