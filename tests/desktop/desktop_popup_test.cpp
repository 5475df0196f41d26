// The module popup and the adaptive sheet: sizes, placement, and what closes them.

#include "desktop_fixture.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/desktop_layout.h"
#include "await.h"
#include "ui/kavlo_tokens.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Covers the module popup and the adaptive sheet in two layers: the size functions alone, against
// fixed numbers, and then real modals opened over a navigator page. Showing a modal returns a
// task; the tests wait for the entrance to finish, look up the frame inside the modal host, act on
// it and await the task for the result. Where one test opens several modals, each is closed and
// awaited before the next is shown.
TEST(DesktopPopupSizeTest, PopupSizeTable) {
    struct Case {
        QSize window;
        QSize popup;
    };
    // The popup leaves 96 px of the window's width and 64 of its height, up to 960 x 780: 1000 -
    // 96 = 904 and 700 - 64 = 636. 1056 x 844 just reaches the cap, and one pixel less each way
    // falls below it. A window smaller than the margins gives 0, not a negative size.
    const Case cases[] = {
        {{1000, 700}, {904, 636}},
        {{1920, 1080}, {960, 780}},
        {{1056, 844}, {960, 780}},
        {{1055, 843}, {959, 779}},
        {{50, 40}, {0, 0}},
    };
    for (const Case& k : cases) EXPECT_EQ(DesktopLayout::modulePopupSize(k.window), k.popup) << k.window.width();
    // Centred, a little above the middle.
    const QRect r = DesktopLayout::modulePopupRect({1000, 700});
    EXPECT_EQ(r.x(), 48);
    // 700 - 636 leaves 64. Exact centring would put the popup at 32; the factor lifts it to 27.52,
    // rounded to 28.
    EXPECT_EQ(r.y(), qRound(64 / 2.0 * 0.86));
}

TEST(DesktopPopupSizeTest, SheetBoundsTable) {
    EXPECT_EQ(adaptiveSheetMaxSize({500, 700}).width(), 436);
    EXPECT_EQ(adaptiveSheetMaxSize({1280, 800}), QSize(560, 700));
    EXPECT_EQ(adaptiveSheetMaxSize({60, 90}), QSize(60, 90));  // too small for the margins: all of it
    // A small content keeps its size; 40 % of the free height above it.
    const QRect small = adaptiveSheetRect({1000, 700}, {1280, 800}, {300, 200});
    // Placement goes by the first size, not the second: (1000 - 300) / 2 = 350 across and (700 -
    // 200) * 0.4 = 200 down.
    EXPECT_EQ(small, QRect(350, 200, 300, 200));
    const QRect big = adaptiveSheetRect({1000, 700}, {1280, 800}, {900, 900});
    EXPECT_EQ(big.size(), QSize(560, 700));
}

class DesktopPopupTest : public DesktopTest {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        nav = new Navigator(window.get());
        nav->resize(1000, 700);
        nav->push(new QLabel(QStringLiteral("screen")));
        window->show();
    }
    // The open page once its entrance has run to its end.
    DesktopModalHost* entered() const {
        // Polls until a host exists and its progress reaches 1. A timeout is reported by EXPECT,
        // as ASSERT cannot be used in a function that returns a value, so the result may be null
        // or a host still moving.
        DesktopModalHost* host = nullptr;
        EXPECT_TRUE(kavlo_test::waitUntil([&] {
            host = window->findChild<DesktopModalHost*>();
            return host && host->progress() >= 1.0;
        }));
        return host;
    }
    template <typename T>
    T* openContent() const {
        // Searches inside the modal hosts, not the whole window, and gives null when none holds a
        // T.
        for (auto* host : window->findChildren<DesktopModalHost*>()) {
            if (auto* t = host->findChild<T*>()) return t;
        }
        return nullptr;
    }
    // Owns the navigator through Qt's parent link, so nav is a plain pointer that must not be
    // deleted.
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

TEST_F(DesktopPopupTest, PopupIsSizedByTheWindowAndOnlyTheCloseButtonClosesIt) {
    auto* content = new QLabel(QStringLiteral("module"));
    auto task = DesktopLayout::showModulePopup(nav->top(), content);
    entered();
    auto* frame = openContent<DesktopPopupFrame>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(904, 636));
    EXPECT_EQ(frame->navigator()->top(), content);
    auto* host = window->findChild<DesktopModalHost*>();
    // The barrier and Escape leave it open.
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::keyClick(host, Qt::Key_Escape);
    settle();  // a close would have begun at once
    EXPECT_FALSE(host->closing());
    EXPECT_TRUE(host->isVisible());
    // Pages pushed by the content stay inside the popup; the close button closes the popup.
    frame->navigator()->push(new QLabel(QStringLiteral("detail")));
    auto* close = frame->findChild<DesktopWindowCloseButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->size(), QSize(42, 33));
    // The detail page went to the popup's own navigator, so the outer one still has its single
    // page.
    EXPECT_EQ(nav->depth(), 1);
    click(close);
    const auto value = kavlo_test::await(std::move(task));
    // The outer optional tells that the task finished; an invalid QVariant inside it means the
    // popup closed without a result.
    ASSERT_TRUE(value.has_value());
    EXPECT_FALSE(value->isValid());
}

TEST_F(DesktopPopupTest, ContentClosesThePopupWithAValue) {
    auto* content = new QPushButton(QStringLiteral("done"));
    QObject::connect(content, &QPushButton::clicked, content, [content] { closeKavloModal(content, 7); });
    auto task = DesktopLayout::showModulePopup(nav->top(), content);
    entered();
    click(content);
    // A missing result converts to 0, which cannot pass for 7.
    EXPECT_EQ(kavlo_test::await(std::move(task)).value_or(QVariant()).toInt(), 7);
}

TEST_F(DesktopPopupTest, PopupFollowsTheWindowSize) {
    auto task = DesktopLayout::showModulePopup(nav->top(), new QLabel(QStringLiteral("module")));
    entered();
    window->resize(1920, 1080);
    // The navigator is a child without a layout, so the test resizes it along with the window.
    nav->resize(1920, 1080);
    settle();
    EXPECT_EQ(openContent<DesktopPopupFrame>()->size(), QSize(960, 780));
    click(openContent<DesktopPopupFrame>()->findChild<DesktopWindowCloseButton*>());
    kavlo_test::await(std::move(task));
}

TEST_F(DesktopPopupTest, SheetTakesItsContentSizeAndItsCloseButtonGivesNone) {
    auto task = showAdaptiveSheet<int>(nav->top(), [](QWidget* context) {
        auto* body = new QLabel(QStringLiteral("form"), context);
        body->setFixedSize(300, 200);
        return body;
    });
    entered();
    auto* frame = openContent<AdaptiveSheetFrame>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(300, 240));  // the content and the 40 px title bar
    auto* host = window->findChild<DesktopModalHost*>();
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    settle();  // a close would have begun at once
    EXPECT_FALSE(host->closing());
    EXPECT_TRUE(host->isVisible());
    click(frame->findChild<DesktopWindowCloseButton*>());
    const auto value = kavlo_test::await(std::move(task));
    ASSERT_TRUE(value.has_value());
    // The task finished but holds an empty optional, which keeps closing by the button apart from
    // a chosen 0.
    EXPECT_FALSE(value->has_value());
}

TEST_F(DesktopPopupTest, SheetIsBoundedByTheWindowAndGivesTheContentsValue) {
    window->resize(500, 700);
    nav->resize(500, 700);
    QPushButton* button = nullptr;
    auto task = showAdaptiveSheet<QString>(nav->top(), [&button](QWidget* context) {
        button = new QPushButton(QStringLiteral("pick"), context);
        // Wider than the bound for this window, 500 - 64 = 436, so the frame's width shows the
        // bound at work.
        button->setMinimumSize(800, 100);
        // The capture copies the pointer, because button is the test's local, held here by
        // reference.
        QObject::connect(button, &QPushButton::clicked, button, [b = button] { closeKavloModal(b, QStringLiteral("picked")); });
        return button;
    });
    entered();
    EXPECT_EQ(openContent<AdaptiveSheetFrame>()->width(), 436);
    click(button);
    const auto value = kavlo_test::await(std::move(task));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->value_or(QString()), QStringLiteral("picked"));
}

// The popup's and the sheet's own surface is the theme's card: in the dark theme a form in a sheet
// (the sale's add sheet) lies on the dark card its light text is made for, not on white.
TEST_F(DesktopPopupTest, PopupAndSheetSurfacesFollowTheTheme) {
    for (const bool dark : {false, true}) {
        setKavloUiSettings({QStringLiteral("en"), dark});
        // Read after the settings change, so that it is the card colour of the theme under test.
        const QRgb card = kavlo::color(kavlo::Token::card).rgb();
        const auto surfaceOf = [](QWidget* frame) {
            // Under the title bar, clear of the corners and of the content's own widgets.
            return frame->grab().toImage().pixelColor(frame->width() / 2, frame->height() - 6);
        };
        const auto near = [card](const QColor& c) {
            const QColor want = QColor::fromRgb(card);
            return std::abs(c.red() - want.red()) <= 6 && std::abs(c.green() - want.green()) <= 6 && std::abs(c.blue() - want.blue()) <= 6;
        };

        auto sheet = showAdaptiveSheet<int>(nav->top(), [](QWidget* context) {
            auto* body = new QWidget(context);
            body->setFixedSize(300, 200);
            return body;
        });
        entered();
        auto* sheetFrame = openContent<AdaptiveSheetFrame>();
        ASSERT_NE(sheetFrame, nullptr);
        const QColor sheetSurface = surfaceOf(sheetFrame);
        EXPECT_TRUE(near(sheetSurface)) << (dark ? "dark " : "light ") << sheetSurface.name().toStdString();
        click(sheetFrame->findChild<DesktopWindowCloseButton*>());
        // Without waiting for the close, entered() below could pick up the sheet's finished host
        // and return too soon.
        kavlo_test::await(std::move(sheet));

        auto* content = new QWidget();
        auto popup = DesktopLayout::showModulePopup(nav->top(), content);
        entered();
        auto* popupFrame = openContent<DesktopPopupFrame>();
        ASSERT_NE(popupFrame, nullptr);
        // The content lies over the sampled point, so it must not fill its own background, or that
        // colour would be measured instead of the frame's.
        popupFrame->navigator()->top()->setAutoFillBackground(false);
        const QColor popupSurface = surfaceOf(popupFrame);
        EXPECT_TRUE(near(popupSurface)) << (dark ? "dark " : "light ") << popupSurface.name().toStdString();
        click(popupFrame->findChild<DesktopWindowCloseButton*>());
        kavlo_test::await(std::move(popup));
    }
    setKavloUiSettings({QStringLiteral("en"), false});
}

}  // namespace
