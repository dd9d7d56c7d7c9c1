// Gallery pages of the shared look: palettes, type, toolkit controls, the kit, link text,
// avatars, placeholders, drop markers and the colour pickers.

#include "gallery.h"
#include "ui/buttons/add_item_button.h"
#include "ui/buttons/hover_icon_button.h"
#include "ui/buttons/text_action.h"
#include "ui/buttons/text_action_button.h"
#include "ui/buttons/toggle_icon_button.h"
#include "ui/buttons/toolbar_icon_button.h"
#include "ui/color/color_chip.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/color/recent_colors.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_surface.h"
#include "ui/inputs/auth_text_field.h"
#include "ui/inputs/completion_checkbox.h"
#include "ui/navigation/nav_entry.h"
#include "ui/placeholders/app_skeleton.h"
#include "ui/placeholders/board_skeleton.h"
#include "ui/placeholders/drop_indicator_bar.h"
#include "ui/placeholders/drop_placeholder.h"
#include "ui/placeholders/skeleton_panel.h"
#include "ui/presence/avatar.h"
#include "ui/text/link_text.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include "store/value.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace tav::ui;

namespace {

// Draws samples of the shared look, with one page function for each group of widgets or styles.
// Most pages start from pageWidget(), add a layout and fill it, with caption() and row() as
// helpers for headings and lines of widgets; the palette sheet paints itself instead. Widgets are
// mostly created without a parent and get one when a layout takes them in, so the returned page
// owns what it shows. Colours set by hand come from the theme returned here, which is looked up
// without a widget. The dialog page differs in its order, since its window must be shown before
// the dialog opens over it.
AppTheme theme()
{
    return appThemeOf(nullptr);
}

// Changes only the text colour in a copy of the label's palette and sets the copy back, so the
// other colours stay as they were.
QLabel *caption(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textStyleFont(TextStyle::labelMedium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme().palette.textMuted);
    label->setPalette(palette);
    return label;
}

// Lines the widgets up from the left, centred vertically. The stretch at the end takes the spare
// width, so the widgets are not pulled apart. The box has no parent yet; the caller's layout has
// to take it in.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 12)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return box;
}

// The page colour behind every page.
QWidget *pageWidget()
{
    auto *page = new QWidget;
    // A plain child widget does not paint its own background. With this set, Qt fills it with the
    // window colour of its palette.
    page->setAutoFillBackground(true);
    return page;
}

// Paints a table with one column for each theme palette and one row for each colour role, then a
// strip of application colours below. Names and colours are two separate arrays matched by
// position, so a new role has to go into both at the same place, and the count of 17 in both loops
// has to grow with them.
class PaletteSheet : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme().palette.page);
        painter.setRenderHint(QPainter::Antialiasing);
        const char *names[] = {"page", "panel", "card", "bar", "raised", "inputFill", "hover",
            "highlight", "faint", "faintFill", "text", "textSecondary", "textMuted", "border",
            "borderStrong", "dot", "emphasis"};
        QList<ThemePalette> palettes = themePresets();
        // The custom palette is derived from three given colours and appended, so it fills the
        // last column, after the presets.
        palettes << buildCustomPalette(argb(0xFF102030), argb(0xFF1C3348), argb(0xFFE8F0F8));
        painter.setFont(bodyFont(11));
        for (int p = 0; p < palettes.size(); ++p) {
            const ThemePalette &palette = palettes[p];
            // Columns are 70 apart: column 0 starts at 130 and column 5 at 480. The label of
            // column 5 ends at 546, so a sheet 560 wide has room for six columns.
            const int x = 130 + p * 70;
            painter.setPen(theme().palette.text);
            painter.drawText(QRect(x, 8, 66, 16), Qt::AlignCenter, palette.label);
            // This must keep the order of the names array, or the rows would carry the wrong
            // names.
            const QColor colours[] = {palette.page, palette.panel, palette.card, palette.bar,
                palette.raised, palette.inputFill, palette.hover, palette.highlight, palette.faint,
                palette.faintFill, palette.text, palette.textSecondary, palette.textMuted,
                palette.border, palette.borderStrong, palette.dot, palette.emphasis};
            for (int i = 0; i < 17; ++i) {
                painter.setPen(theme().palette.border);
                painter.setBrush(colours[i]);
                // Rows are 22 apart and 18 high. The last one, row 16, starts at 382 and ends at
                // 400, which leaves 12 before the strip at 412. One more row would run into the
                // strip.
                painter.drawRoundedRect(QRectF(x + 4, 30 + i * 22, 58, 18), 4, 4);
            }
        }
        // The loop above leaves the border colour in the pen, so it is set again before the names
        // are drawn. They take the space from 8 to 126, left of the first column.
        painter.setPen(theme().palette.textSecondary);
        for (int i = 0; i < 17; ++i)
            painter.drawText(
                QRect(8, 30 + i * 22, 118, 18), Qt::AlignVCenter, QString::fromLatin1(names[i]));
        painter.drawText(QRect(8, 412, 118, 18), Qt::AlignVCenter, QStringLiteral("application"));
        for (int i = 0; i < 12; ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(i));
            painter.drawRoundedRect(QRectF(130 + i * 34, 412, 28, 18), 4, 4);
        }
        // One more swatch for the index -1, which lies outside the 0 to 11 of the loop. It is
        // drawn without an outline because the pen is still off.
        painter.setBrush(paletteColor(-1));
        painter.drawRoundedRect(QRectF(130 + 12 * 34, 412, 28, 18), 4, 4);
    }
};

} // namespace

GALLERY_PAGE(palettes, 560, 440)
{
    return new PaletteSheet;
}

GALLERY_PAGE(typography, 560, 470)
{
    auto *page = pageWidget();
    auto *column = new QVBoxLayout(page);
    const std::pair<TextStyle, const char *> styles[] = {
        {TextStyle::displayLarge, "Display large"},
        {TextStyle::displayMedium, "Display medium"},
        {TextStyle::displaySmall, "Display small"},
        {TextStyle::headlineMedium, "Headline medium"},
        {TextStyle::titleLarge, "Title large"},
        {TextStyle::titleMedium, "Title medium"},
        {TextStyle::bodyLarge, "Body large"},
        {TextStyle::bodyMedium, "Body medium"},
        {TextStyle::bodySmall, "Body small"},
        {TextStyle::labelLarge, "Label large"},
        {TextStyle::labelMedium, "Label medium"},
    };
    // Each line is set in the style it names, and its colour is derived from the theme and the
    // style together. The sample adds digits, a dash and two key symbols, so a font that lacks
    // them shows up.
    for (const auto &[style, name] : styles) {
        auto *label = new QLabel(QString::fromLatin1(name) + QStringLiteral(" — Tavrino 0123 ⌘⇧"));
        label->setFont(textStyleFont(style));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textStyleColor(theme(), style));
        label->setPalette(palette);
        column->addWidget(label);
    }
    // The variable has the same name as the icons namespace, yet icons::plus still works, because
    // a name before :: is looked up only among namespaces and types. The label's text is made of
    // glyph characters, which need the icon font set below to appear as icons.
    auto *icons = new QLabel(
        iconGlyph(icons::plus) + u' ' + iconGlyph(icons::check) + u' ' + iconGlyph(icons::ban));
    icons->setFont(iconFont(20));
    column->addWidget(icons);
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(toolkit, 560, 420)
{
    auto *page = pageWidget();
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *filled = new QPushButton(QStringLiteral("Save"));
    auto *outlined = new QPushButton(QStringLiteral("Cancel"));
    // The look of a button is chosen by a dynamic property, set here before the button is first
    // shown. The Save button has no such property and so shows the default look.
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto *text = new QPushButton(QStringLiteral("Learn more"));
    text->setProperty("variant", QStringLiteral("text"));
    auto *disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    column->addWidget(row({filled, outlined, text, disabled}));
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Board name"));
    auto *filledField = new QLineEdit(QStringLiteral("Roadmap 2027"));
    column->addWidget(row({field, filledField}));
    auto *check = new QCheckBox(QStringLiteral("Checked"));
    check->setChecked(true);
    auto *uncheck = new QCheckBox(QStringLiteral("Unchecked"));
    auto *radio = new QRadioButton(QStringLiteral("Selected"));
    // Radio buttons with the same parent exclude each other, and row() gives both the same one.
    // Only this one is checked, so the other stays off.
    radio->setChecked(true);
    auto *radioOff = new QRadioButton(QStringLiteral("Other"));
    column->addWidget(row({check, uncheck, radio, radioOff}));
    auto *slider = new QSlider(Qt::Horizontal);
    // The slider keeps Qt's default range of 0 to 99 and the progress bar 0 to 100, so 40 and 65
    // put both somewhere in the middle.
    slider->setValue(40);
    slider->setFixedWidth(200);
    auto *progress = new QProgressBar;
    progress->setValue(65);
    // The bar is only 4 high, which leaves no room for the percentage text.
    progress->setTextVisible(false);
    progress->setFixedSize(200, 4);
    column->addWidget(row({slider, progress}));
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Week"), QStringLiteral("Month"), QStringLiteral("Year")});
    column->addWidget(row({combo}));
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(kit, 560, 400)
{
    auto *page = pageWidget();
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    const AppTheme t = theme();
    column->addWidget(caption(QStringLiteral("toggle · text action · hover icon · add")));
    // Toggles and text buttons come in pairs that differ in a flag, once true and once false, so
    // both looks stand side by side. The callbacks are empty because nothing is clicked here.
    column->addWidget(
        row({new ToggleIconButton(icons::eraser, true, t, QStringLiteral("Eraser"), {}),
            new ToggleIconButton(icons::eraser, false, t, QStringLiteral("Eraser"), {}),
            new TextActionButton(QStringLiteral("Update now"), t, {}, true),
            new TextActionButton(QStringLiteral("Later"), t, {}, false),
            new HoverIconButton(icons::pencil, QStringLiteral("Edit"), {}),
            new HoverIconButton(icons::trash, QStringLiteral("Delete"), {}, true),
            new AddItemButton(icons::plus, QStringLiteral("Add card"), {})}));
    column->addWidget(caption(QStringLiteral("toolbar: normal · active · disabled")));
    // The order follows the caption above. The narrower gap of 4 replaces the default of 12 from
    // row().
    column->addWidget(row(
        {new ToolbarIconButton(icons::pen, {}, QStringLiteral("Pen")),
            new ToolbarIconButton(icons::pen, {}, QStringLiteral("Pen"), true, std::nullopt, true),
            new ToolbarIconButton(icons::pen, {}, QStringLiteral("Pen"), false)},
        4));
    column->addWidget(caption(QStringLiteral("navigation entries")));
    auto *nav = new QWidget;
    // The fixed width gives the long name of the last entry a limit, so the picture shows how an
    // entry deals with a name that may not fit.
    nav->setFixedWidth(220);
    auto *navColumn = new QVBoxLayout(nav);
    navColumn->setContentsMargins(0, 0, 0, 0);
    navColumn->setSpacing(0);
    navColumn->addWidget(
        new NavEntry(QStringLiteral("Appearance"), icons::palette, std::nullopt, true, {}));
    navColumn->addWidget(new NavEntry(
        QStringLiteral("Keyboard shortcuts"), icons::keyboard, std::nullopt, false, {}));
    // This entry passes 0 in place of an icon and a palette colour instead, where the two above
    // pass an icon and no colour.
    navColumn->addWidget(new NavEntry(
        QStringLiteral("Team space with a very long name"), 0, paletteColor(2), false, {}));
    column->addWidget(nav);
    column->addWidget(caption(QStringLiteral("completion · sign-in field")));
    AuthTextField::Options email;
    email.hint = QStringLiteral("Email");
    email.icon = icons::mail;
    auto *emailField = new AuthTextField(email);
    // The two fields take 240 and 200, and three gaps of 12 add 36, which makes 476. The page has
    // 520 between its margins, so 44 remain for the two checkboxes.
    emailField->setFixedWidth(240);
    AuthTextField::Options password;
    password.hint = QStringLiteral("Password");
    password.icon = icons::lock;
    password.obscure = true;
    auto *passwordField = new AuthTextField(password);
    // The text is entered through the inner line edit after construction, so the picture shows how
    // the field displays a filled password.
    passwordField->lineEdit()->setText(QStringLiteral("secret"));
    passwordField->setFixedWidth(200);
    column->addWidget(row({new CompletionCheckbox(true, {}), new CompletionCheckbox(false, {}),
        emailField, passwordField}));
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(dialog, 640, 400)
{
    auto *window = pageWidget();
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(24, 24, 24, 24);
    for (int i = 0; i < 4; ++i) {
        auto *line = new QLabel(QStringLiteral("Content behind the dialog, line %1").arg(i + 1));
        line->setFont(headingFont(18, 700));
        column->addWidget(line);
    }
    column->addStretch(1);
    // The window gets its final size and is shown before the dialog opens, so the dialog is placed
    // over a window that already has its content and dimensions.
    window->resize(640, 400);
    window->show();
    showBlurredDialog(
        window,
        [](BlurredDialog &dialog) {
            auto *surface = new DialogSurface(QStringLiteral("Signed out"));
            surface->addText(QStringLiteral("Your session has ended. Sign in again to keep syncing "
                                            "your team spaces."));
            // The callback keeps a reference to the dialog and not a copy. That holds because the
            // button sits in the surface that the dialog shows, so it is clicked only while the
            // dialog exists.
            auto *ok = new TextActionButton(
                QStringLiteral("OK"), appThemeOf(nullptr), [&dialog] { dialog.close(true); }, true);
            surface->body()->addWidget(ok, 0, Qt::AlignRight);
            // The surface's width includes the margin for its shadow on both sides. Adding the
            // margin twice leaves 360 for the visible panel.
            surface->setFixedWidth(360 + 2 * DialogSurface::kShadowMargin);
            return surface;
        },
        {}, false);
    return window;
}

GALLERY_PAGE(link_text, 420, 160)
{
    auto *page = pageWidget();
    auto *column = new QVBoxLayout(page);
    const AppTheme t = theme();
    // The sample holds an address with a scheme, one that starts with www and is followed by a
    // bracket and a full stop, and tags that have to appear as typed.
    auto *text = new LinkText(
        QStringLiteral("Read the notes at https://tavrino.app/notes (or www.tavrino.app). "
                       "<b>Markup</b> stays text."),
        LinkTextStyle {bodyFont(13), t.palette.text}, effectiveAccentColor(t), [] {});
    column->addWidget(text);
    return page;
}

GALLERY_PAGE(text_action, 420, 120)
{
    // The inline actions under an editor: the primary one in the accent, the other muted.
    auto *page = pageWidget();
    auto *column = new QVBoxLayout(page);
    // This local name hides the row() helper within the page, so the line is built directly as a
    // layout with its own gap of 16.
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new TextAction(QStringLiteral("save"), true, [] {}));
    row->addWidget(new TextAction(QStringLiteral("cancel"), false, [] {}));
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(avatars, 420, 120)
{
    auto *page = pageWidget();
    const AppTheme t = theme();
    // The user's own picture from a local file.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        + QStringLiteral("/tav-gallery-avatar.png");
    // The picture is wider than high, 96 by 64, so the page shows how an avatar fits an image that
    // is not square. A new QImage has undefined pixels, but the gradient fills its whole area.
    QImage picture(96, 64, QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the image is saved, so that all drawing is
        // finished by then.
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 96, 64);
        gradient.setColorAt(0, argb(0xFF06B6D4));
        gradient.setColorAt(1, argb(0xFF8B5CF6));
        painter.fillRect(picture.rect(), gradient);
    }
    // The file has to exist before the avatar further down is given its path. Each run writes the
    // same name again and so replaces the last picture.
    picture.save(file);
    auto *layout = new QHBoxLayout(page);
    layout->setSpacing(14);
    // The names cover different cases for the short text in an avatar: three words in lower case,
    // a single word, an address without a name, and a name that starts with an emoji. The emoji
    // takes two UTF-16 units, so cutting after the first one would break it.
    layout->addWidget(
        new Avatar({QStringLiteral("ada lovelace byron"), {}}, paletteColor(0), Qt::white, 48));
    layout->addWidget(new Avatar({QStringLiteral("Grace"), {}}, paletteColor(2), Qt::white, 48));
    layout->addWidget(new Avatar({{}, QStringLiteral("max.mustermann@example.com")},
        t.palette.faintFill, t.palette.text, 48));
    layout->addWidget(new Avatar({QStringLiteral("🦊 Fox"), {}}, paletteColor(3), Qt::white, 48));
    layout->addWidget(
        new Avatar({QStringLiteral("Own"), {}, file, {}, true}, paletteColor(1), Qt::white, 48));
    // The last three repeat the avatar at 22, 20 and 16, where there is little room for the text.
    layout->addWidget(new Avatar({QStringLiteral("Kim Lee"), {}}, paletteColor(5), Qt::white, 22));
    layout->addWidget(new Avatar({QStringLiteral("Kim Lee"), {}}, paletteColor(6), Qt::white, 20));
    layout->addWidget(new Avatar({QStringLiteral("Kim"), {}}, paletteColor(4), Qt::white, 16));
    layout->addStretch(1);
    return page;
}

GALLERY_PAGE(app_skeleton, 900, 560)
{
    return new AppSkeleton;
}

GALLERY_PAGE(board_skeleton, 1100, 420)
{
    auto *page = pageWidget();
    auto *layout = new QVBoxLayout(page);
    // Without margins the skeleton reaches the edges of the page.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BoardSkeleton(80));
    return page;
}

GALLERY_PAGE(drop_markers, 420, 220)
{
    auto *page = pageWidget();
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    // The layout adds no gaps of its own, so the 8 after the first panel is the only added space,
    // and the bars touch the second panel directly.
    layout->setSpacing(0);
    auto *column = new SkeletonPanel(SkeletonPanel::Fill::panel, 10, false);
    column->setFixedWidth(160);
    auto *inside = new QVBoxLayout(column);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->addWidget(new DropPlaceholder(paletteColor(6)));
    inside->addStretch(1);
    layout->addWidget(column);
    layout->addSpacing(8);
    // The two bars differ only in their flag, true before the second panel and false after it, so
    // the page shows both states.
    layout->addWidget(new DropIndicatorBar(true));
    auto *second = new SkeletonPanel(SkeletonPanel::Fill::panel, 10, false);
    second->setFixedWidth(160);
    layout->addWidget(second);
    layout->addWidget(new DropIndicatorBar(false));
    layout->addStretch(1);
    return page;
}

GALLERY_PAGE(color_picker, 620, 520)
{
    auto *page = pageWidget();
    auto *recent = new RecentColors(
        [] {
            // The values are above 2147483647, the largest signed 32-bit number, so they have to
            // be kept as wider integers.
            return tav::store::Value::intList({4282090230, 4293467747, 4287323382});
        },
        {}, page);
    // The context is set on the page before the picker is created. The frame already has the page
    // as its parent at that point, so a lookup through the parents can find the recent colours
    // even during construction.
    setRecentColorsContext(page, recent);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(24);
    auto *frame = new QWidget(page);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    ColorPickerPopover::Options options;
    options.value = 1;
    options.noneLabel = QStringLiteral("No border");
    auto *picker = new ColorPickerPopover(options, frame);
    // Here the picker sits directly in the page, so it is told to fill its own background, in the
    // bar colour, to stand out from the page.
    picker->setAutoFillBackground(true);
    QPalette palette = picker->palette();
    palette.setColor(QPalette::Window, theme().palette.bar);
    picker->setPalette(palette);
    frameLayout->addWidget(picker);
    frameLayout->addStretch(1);
    // Switches the custom part of the picker before the page is returned, so the picture is taken
    // in that state.
    picker->toggleCustom();
    layout->addWidget(frame, 0, Qt::AlignTop);

    auto *side = new QWidget(page);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(12);
    sideLayout->addWidget(caption(QStringLiteral("swatch buttons"), side));
    // The buttons take palette numbers such as 2 and 5, the value -1, and a full colour value that
    // is also the first of the recent colours. The sizes fall from 28 to 14.
    sideLayout->addWidget(row({new ColorSwatchButton(2, {}, std::nullopt, 28),
        new ColorSwatchButton(-1, {}, QStringLiteral("Basic"), 26),
        new ColorSwatchButton(4282090230, {}, std::nullopt, 24),
        new ColorSwatchButton(5, {}, std::nullopt, 14)}));
    sideLayout->addWidget(caption(QStringLiteral("chips"), side));
    sideLayout->addWidget(row({new ColorChip(paletteColor(0)), new ColorChip(paletteColor(3)),
                                  new ColorChip(paletteColor(5))},
        4));
    sideLayout->addStretch(1);
    // The stretch factor gives this side the width that the picker's frame leaves over.
    layout->addWidget(side, 1);
    return page;
}
