#include "ShellTestSupport.h"

#include "app/shell/FitsContent.h"
#include "app/shell/WindowHook.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with two text fields, as the settings and welcome windows have controls.
struct HookedWindow {
    HookedWindow()
    {
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(first);
        layout->addWidget(second);
        hook = new WindowHook(window);
    }
    ~HookedWindow() { delete window; }

    void showAndSettle()
    {
        window->show();
        window->activateWindow();
        (void)QTest::qWaitFor([this] { return window->isActiveWindow(); });
        serveEventsFor(50);
    }

    // Another window comes to the front, then this one again, without a close.
    void switchAwayAndBack()
    {
        QWidget other;
        other.show();
        other.activateWindow();
        (void)QTest::qWaitFor([&] { return other.isActiveWindow(); });
        window->activateWindow();
        (void)QTest::qWaitFor([this] { return window->isActiveWindow(); });
        serveEventsFor(50);
    }

    QWidget* window = new QWidget;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    WindowHook* hook;
};

// A content of a given height.
class Block : public QWidget {
public:
    explicit Block(int height)
        : m_height(height)
    {
    }
    void setHeight(int height)
    {
        m_height = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {200, m_height}; }
    // As a form with a layout: it cannot be squeezed below its content.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_height;
};

} // namespace

TEST(WindowHook, FirstOpeningLeavesTheFocusWithTheWindow)
{
    HookedWindow w;
    w.showAndSettle();
    EXPECT_EQ(w.window->focusWidget(), w.window);
}

TEST(WindowHook, AnOrdinarySwitchLeavesTheUsersFocusAlone)
{
    HookedWindow w;
    w.showAndSettle();
    w.second->setFocus();
    w.switchAwayAndBack();
    EXPECT_EQ(w.window->focusWidget(), w.second);
}

TEST(WindowHook, AReopenedWindowIsClearedOnceWhenItBecomesActive)
{
    HookedWindow w;
    w.showAndSettle();
    w.second->setFocus();
    w.window->close();
    EXPECT_TRUE(w.hook->reopened());
    w.showAndSettle();
    EXPECT_FALSE(w.hook->reopened());
    EXPECT_EQ(w.window->focusWidget(), w.window);

    w.first->setFocus();
    w.switchAwayAndBack();
    EXPECT_EQ(w.window->focusWidget(), w.first);
}

TEST(WindowHook, AWindowDeletedBeforeTheClearingIsLeftAlone)
{
    QPointer<QWidget> window = new QWidget;
    new WindowHook(window);
    window->show(); // queues the clearing
    delete window;
    serveEventsFor(50);
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "nothing was focused for the deleted window";
    // The next window's hook still clears as it should.
    HookedWindow next;
    next.showAndSettle();
    EXPECT_EQ(next.window->focusWidget(), next.window);
}

TEST(FitsContent, TakesOverHeightsInStepsOfAtLeastOnePoint)
{
    EXPECT_EQ(FitsContent::next(std::nullopt, 300.2), 301);
    EXPECT_EQ(FitsContent::next(301, 301.6), 302);
    // 301.2 and 301.9 both round up to 302: no new value.
    EXPECT_EQ(FitsContent::next(FitsContent::next(std::nullopt, 301.2), 301.9), 302);
    EXPECT_EQ(FitsContent::next(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(FitsContent::next(std::nullopt, 0.5), 1);
    EXPECT_EQ(FitsContent::next(200, std::nan("")), 200);
}

TEST(FitsContent, AsTallAsItsContentUpToTheLimit)
{
    // In a window sized by its content, as the settings window is.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new Block(500);
    auto* area = new FitsContent(640, content);
    layout->addWidget(area);
    window.show();
    serveEventsFor(50);
    EXPECT_EQ(area->height(), 500);
    EXPECT_EQ(area->QWidget::height(), 500);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    content->setHeight(900);
    serveEventsFor(100);
    EXPECT_EQ(area->height(), 900);
    EXPECT_EQ(area->QWidget::height(), 640);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());

    content->setHeight(300);
    serveEventsFor(100);
    EXPECT_EQ(area->QWidget::height(), 300);
}
