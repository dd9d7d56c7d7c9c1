/*
 * Lets the user edit three colours while contrast checks and a preview follow along. The editor's
 * own colour set is the single source of truth: an edit in a row, a reset or an outside call
 * replaces it through setColors, and refresh then pushes it to the rows, the checks and the
 * preview. Saving only passes the current colours to the callback and changes nothing here.
 */
#include "ui/theme_editor/custom_theme_editor.h"

#include "ui/theme/theme_palette.h"
#include "ui/theme/view_context.h"
#include "ui/theme_editor/palette_preview.h"
#include "ui/theme_editor/theme_editor_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::ui {

namespace {

// The preview's frame: 240 wide, padding 7, corners 12, the raised fill with a border.
class PreviewFrame : public QWidget
{
public:
    explicit PreviewFrame(QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(240);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Looked up at each paint rather than kept, so the frame follows a theme change at its
        // next repaint.
        const AppTheme theme = appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.palette.border, 1));
        painter.setBrush(theme.palette.raised);
        // The one pixel pen is centred on its path, so the half pixel inset keeps the border
        // inside the widget: at 240 wide the path runs from 0.5 to 239.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

CustomThemeEditor::CustomThemeEditor(
    const std::optional<QString> &storedPalette, Save onSave, QWidget *parent)
    : QWidget(parent)
    , m_colors(initialCustomColors(storedPalette))
    , m_onSave(std::move(onSave))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Pointers to members let one loop build all three rows. The order page, card, text is relied
    // on by refresh, which addresses the rows by index.
    const struct
    {
        const char *title;
        const char *hint;
        QColor CustomColors::*color;
    } rows[] = {{"Page", "Background and canvas", &CustomColors::page},
        {"Card", "Cards, nodes, dialogs", &CustomColors::card},
        {"Text", "Everything else follows from these", &CustomColors::text}};
    for (const auto &spec : rows) {
        // Copied out because the table is local to the constructor, while the callback that
        // captures the member lives on with its row.
        auto member = spec.color;
        auto *colorRow = new PaletteColorRow(
            QString::fromUtf8(spec.title), QString::fromUtf8(spec.hint), m_colors.*member,
            [this, member](const QColor &color) {
                // Starts from the colours at the time of the edit, so the other two keep their
                // latest values.
                CustomColors next = m_colors;
                next.*member = color;
                setColors(next);
            },
            this);
        m_rows << colorRow;
        column->addWidget(colorRow);
        column->addSpacing(10);
    }
    column->addSpacing(12);
    // One row per check, in the order contrastChecks returns them; refresh pairs them by that
    // index.
    for (const ContrastCheck &check : contrastChecks(m_colors)) {
        auto *checkRow = new ContrastCheckRow(check, this);
        m_checks << checkRow;
        column->addWidget(checkRow);
        column->addSpacing(4);
    }
    column->addSpacing(14);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_save = new ThemeEditorButton(
        QStringLiteral("Save and use"), true, [this] { save(); }, this);
    m_reset = new ThemeEditorButton(
        QStringLiteral("Reset"), false, [this] { reset(); }, this);
    buttons->addWidget(m_save);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    row->addLayout(column, 1);

    auto *frame = new PreviewFrame(this);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(7, 7, 7, 7);
    // The frame's margins of 7 leave the preview 240 - 14 = 226 pixels of width.
    m_preview = new PalettePreview(
        buildCustomPalette(m_colors.page, m_colors.card, m_colors.text), frame);
    frameLayout->addWidget(m_preview);
    row->addWidget(frame, 0, Qt::AlignTop);
}

void CustomThemeEditor::setColors(const CustomColors &colors)
{
    m_colors = colors;
    refresh();
}

void CustomThemeEditor::save()
{
    // Calling an empty std::function throws, so an editor made without a callback simply ignores
    // the save.
    if (m_onSave)
        m_onSave(m_colors.page, m_colors.card, m_colors.text);
}

void CustomThemeEditor::reset()
{
    // Changes only the colours being edited; the callback isn't run until save.
    setColors(defaultCustomColors());
}

void CustomThemeEditor::refresh()
{
    m_rows[0]->setColor(m_colors.page);
    m_rows[1]->setColor(m_colors.card);
    m_rows[2]->setColor(m_colors.text);
    const QList<ContrastCheck> checks = contrastChecks(m_colors);
    for (qsizetype i = 0; i < checks.size(); ++i)
        m_checks[i]->setCheck(checks[i]);
    m_preview->setPalette(buildCustomPalette(m_colors.page, m_colors.card, m_colors.text));
}

} // namespace tav::ui
