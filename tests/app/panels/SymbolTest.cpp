#include "app/panels/Symbol.h"
#include "app/recording/RecAction.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuModel.h"
#include "app/shell/PermissionSettings.h"
#include "app/shell/SettingsTab.h"
#include "app/shell/Welcome.h"

#include <gtest/gtest.h>
#include <map>
#include <QImage>
#include <QPainter>
#include <set>

namespace {

constexpr int kSide = 32;

// Every symbol name the program asks for: from the tables that hold them, and the names the
// panels and the editor pass as they stand.
std::set<QString> namesInUse()
{
    std::set<QString> names {// the editor's tool bar, transport and inspector
        "sidebar.leading", "arrow.uturn.backward", "arrow.uturn.forward", "scissors", "trash", "crop",
        "arrow.down.document", "square.and.arrow.up", "backward.frame.fill", "play.fill", "pause.fill",
        "forward.frame.fill", "speaker.wave.2.fill", "speaker.slash.fill", "exclamationmark.triangle.fill",
        // the card, its share picker, the control, the record dot and the thumbnail
        "slider.horizontal.3", "doc.on.doc", "folder", "xmark", "film", "stop.fill", "circle.fill",
        // the shortcut field's clear button
        "xmark.circle.fill"};
    for (RecAction action : RecAction::allCases)
        names.insert(action.symbol());
    for (SettingsTab tab : SettingsTab::allCases)
        names.insert(tab.symbol());
    MenuModel::State everyRow;
    everyRow.pending = QStringLiteral("2.0");
    for (const MenuModel::Item& item : MenuModel::items(everyRow)) {
        if (item)
            names.insert(item->symbol);
    }
    names.insert(MenuBarLabel::symbol(false));
    names.insert(MenuBarLabel::symbol(true));
    for (const WelcomeView::Step& step : WelcomeView::kSteps)
        names.insert(QString::fromLatin1(step.symbol));
    names.insert(QString::fromLatin1(WelcomeView::kAllowedSymbol));
    names.insert(QString::fromLatin1(PermissionSettings::kOnSymbol));
    names.insert(QString::fromLatin1(PermissionSettings::kOffSymbol));
    return names;
}

QImage drawn(const QString& name)
{
    QImage image(kSide * 2, kSide * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Symbol::paint(painter, QRectF(kSide / 2.0, kSide / 2.0, kSide, kSide), name, Qt::black);
    return image;
}

// Pixels with any ink, and whether all of them lie within the box grown by the pen's width.
std::pair<int, bool> ink(const QImage& image)
{
    const QRect allowed = QRect(kSide / 2, kSide / 2, kSide, kSide).adjusted(-4, -4, 4, 4);
    int count = 0;
    bool inside = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++count;
                inside = inside && allowed.contains(x, y);
            }
        }
    }
    return {count, inside};
}

} // namespace

TEST(Symbol, EveryNameInUseHasADrawingOfItsOwnInsideItsBox)
{
    std::map<QString, QString> firstWithPicture; // picture bytes → name
    for (const QString& name : namesInUse()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Symbol::isKnown(name));
        const QImage image = drawn(name);
        const auto [count, inside] = ink(image);
        EXPECT_GT(count, kSide) << "drawn, not a blank";
        EXPECT_TRUE(inside);
        const QString key = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()).toBase64());
        const auto [earlier, isNew] = firstWithPicture.emplace(key, name);
        EXPECT_TRUE(isNew) << "the same picture as " << earlier->second.toStdString();
    }
}

TEST(SymbolDeathTest, ANameWithoutADrawingStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_FALSE(Symbol::isKnown(QStringLiteral("no.such.symbol")));
    EXPECT_DEATH(drawn(QStringLiteral("no.such.symbol")), "no drawing named \"no.such.symbol\"");
}
