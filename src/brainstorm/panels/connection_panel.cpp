/*
 * Shows a connection as one row: an icon, a caption, the two end texts with an arrow between them,
 * a colour button and a delete button. The constructor builds the row once; setConnection then
 * refills the texts, the colour and the enabled state, while themeChanged restyles the labels. The
 * buttons' handlers only pass the request on to the stored callbacks.
 */
#include "brainstorm/panels/connection_panel.h"

#include "ui/buttons/hover_icon_button.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/text/plain_text.h"
#include "ui/theme/typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tav::brainstorm {

namespace {

QString colorStyle(const QColor &c)
{
    // HexArgb keeps the alpha, which the default name would drop: red with alpha 128 becomes
    // #80ff0000.
    return QStringLiteral("color:%1;background:transparent").arg(c.name(QColor::HexArgb));
}

QLabel *glyphLabel(char32_t icon, double size, QWidget *parent)
{
    auto *l = new QLabel(ui::iconGlyph(icon), parent);
    l->setFont(ui::iconFont(size));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

ConnectionInspector::ConnectionInspector(Callbacks callbacks, QWidget *parent)
    : CanvasPanel(CanvasPanelLook {10, QMargins(16, 10, 16, 10), true}, parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("connectionInspector"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(look().padding);
    row->setSpacing(0);
    row->setSizeConstraint(QLayout::SetFixedSize);

    m_icon = glyphLabel(0xF397, 16, this);
    m_caption = new QLabel(QStringLiteral("Connection: "), this);
    m_source = new QLabel(this);
    m_arrow = glyphLabel(0xF155, 14, this);
    m_target = new QLabel(this);
    for (QLabel *l : {m_caption, m_source, m_target})
        l->setFont(ui::bodyFont(12));
    m_color = new ui::ColorSwatchButton(
        -1,
        [this](qint64 value) {
            // Each callback may be left empty, and calling an empty std::function throws.
            if (m_callbacks.onColor)
                m_callbacks.onColor(value);
        },
        QStringLiteral("Basic"), 28, this);
    m_delete = new ui::HoverIconButton(
        0xF546, QStringLiteral("Delete connection (Delete)"),
        [this] {
            if (m_callbacks.onDelete)
                m_callbacks.onDelete();
        },
        true, this);

    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The gaps differ, so the layout's spacing is 0 and each is added by hand. The caption needs
    // none after it, as its text ends in a space.
    row->addSpacing(12);
    row->addWidget(m_caption, 0, Qt::AlignVCenter);
    row->addWidget(m_source, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_target, 0, Qt::AlignVCenter);
    row->addSpacing(24);
    row->addWidget(m_color, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    // The base constructor cannot reach this override, so the first styling happens here, after
    // all the labels it uses exist.
    ConnectionInspector::themeChanged();
}

void ConnectionInspector::setConnection(
    const ConnectionRef &connection, const QList<BrainstormNode> &nodes, bool canEdit)
{
    ui::setPlainText(m_source, connectionEndText(nodes, connection.sourceId, connection.fromSide));
    ui::setPlainText(m_target, connectionEndText(nodes, connection.targetId, connection.toSide));
    m_color->setValue(selectedConnectionColor(nodes, connection));
    // When canEdit is false the ends and the colour are still filled in; only the two controls are
    // disabled.
    m_color->setEnabled(canEdit);
    m_delete->setEnabled(canEdit);
    // New end texts change the width of the row.
    adjustSize();
}

void ConnectionInspector::themeChanged()
{
    const auto &p = theme().palette;
    // The labels hold their colours in style sheets, and setTheme restyles only the kit's buttons,
    // so each label is given its new colour here.
    m_icon->setStyleSheet(colorStyle(ui::effectiveAccentColor(theme())));
    m_caption->setStyleSheet(colorStyle(p.textMuted));
    m_source->setStyleSheet(colorStyle(p.text));
    m_target->setStyleSheet(colorStyle(p.text));
    m_arrow->setStyleSheet(colorStyle(p.textMuted));
    update();
}

} // namespace tav::brainstorm
