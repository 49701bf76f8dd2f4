/*
 * Paints pictures and block progress bars by hand, and adapts Qt's radio button and check box
 * where their clicks or captions differ from Windows. Each paint starts from the widget's
 * rectangle and stored members, peeling off border and edge before the content is drawn. Progress
 * values go through the same RangeBound and ClampPos as the headless view's, so both hosts report
 * the same positions.
 */
#include "ui/qt/control_widgets.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>

#include "ui/control_rules.h"

namespace ui::qtview {

// ---- PictureWidget ----

PictureWidget::PictureWidget(QWidget* parent, QImage image, bool border, bool sunken)
    : QWidget(parent), m_image(std::move(image)), m_border(border), m_sunken(sunken) {}

QRect PictureWidget::ImageArea() const {
    // Must match what paintEvent peels off: with border and edge, a 100 by 60 widget leaves 96 by
    // 56.
    int inset = (m_border ? 1 : 0) + (m_sunken ? 1 : 0);
    return rect().adjusted(inset, inset, -inset, -inset);
}

void PictureWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    if (m_border) {
        p.setPen(palette().color(QPalette::Shadow));
        // A one-pixel pen draws the right and bottom lines just outside the given size, hence one
        // less each way.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    if (m_sunken) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the dark lines, so the light colour takes the two corners they share.
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
    if (m_image.isNull() || r.isEmpty())
        return;
    p.setClipRect(r);
    p.fillRect(r, m_image.pixelColor(0, 0));
    // Centred as Windows centres it: integer halves, clipped where the image is larger.
    int x = r.x() + (r.width() - m_image.width()) / 2;
    // The division drops the fraction toward zero: an image 61 high in a frame of 50 starts at -5,
    // losing 5 rows above and 6 below.
    int y = r.y() + (r.height() - m_image.height()) / 2;
    p.drawImage(QPoint(x, y), m_image);
}

// ---- BlockProgress ----

BlockProgress::BlockProgress(QWidget* parent, bool border) : QWidget(parent), m_border(border) {}

void BlockProgress::SetRange(int lower, int upper) {
    m_lower = RangeBound(lower);
    m_upper = RangeBound(upper);
    m_pos = ClampPos(m_pos, m_lower, m_upper);
    update();
}

void BlockProgress::SetPos(int pos) {
    // Compared after clamping, so pushing further against a limit causes no repaint.
    int clamped = ClampPos(pos, m_lower, m_upper);
    if (clamped == m_pos)
        return;
    m_pos = clamped;
    update();
}

void BlockProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    if (m_border) {
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    r.adjust(1, 1, -1, -1);  // the bar keeps a gap of one pixel from its edge
    // An empty or reversed range shows an empty bar and never reaches the division.
    int range = m_upper - m_lower;
    if (range <= 0 || r.isEmpty())
        return;
    // At 33 of 0 to 100, a width of 200 gives 66 filled pixels. With a height of 12 the blocks are
    // 8 wide and start every 10, so seven are drawn; the last is drawn whole and ends at 68.
    int filled = static_cast<int>(static_cast<long long>(r.width()) * (m_pos - m_lower) / range);
    int chunk = std::max(2, r.height() * 2 / 3);
    const int gap = 2;
    p.setClipRect(r);
    for (int x = 0; x < filled; x += chunk + gap)
        p.fillRect(QRect(r.x() + x, r.y(), chunk, r.height()),
                   palette().color(QPalette::Highlight));
}

// ---- AutoRadio ----

AutoRadio::AutoRadio(QWidget* parent) : QRadioButton(parent) {
    // Otherwise Qt would clear the other radio buttons of the same parent.
    setAutoExclusive(false);
}

void AutoRadio::nextCheckState() {
    setChecked(true);
}

bool AutoRadio::hitButton(const QPoint& pos) const {
    // Qt by itself accepts clicks only on the indicator and caption, not on the empty rest.
    return rect().contains(pos);
}

// ---- AutoCheck ----

AutoCheck::AutoCheck(QWidget* parent, bool wrap) : QCheckBox(parent), m_wrap(wrap) {}

bool AutoCheck::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void AutoCheck::paintEvent(QPaintEvent* event) {
    if (!m_wrap) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int iw = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
    const int ih = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, this);
    const int line = fontMetrics().height();
    // The indicator stands beside the first line of the caption.
    QStyleOptionButton indicator = opt;
    // The smaller of indicator and text line is moved down to centre on the other: a line of 17
    // puts an indicator of 13 at 2 and the text at 0.
    indicator.rect = QRect(0, std::max(0, (line - ih) / 2), iw, ih);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
    QRect textArea(iw + spacing, std::max(0, (ih - line) / 2), width() - iw - spacing, height());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    p.drawItemText(textArea, flags, palette(), isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Measured with the same flags as the drawing, so the frame fits the wrapped lines; it is
        // then cut to the widget.
        focus.rect = style()->itemTextRect(fontMetrics(), textArea, flags, isEnabled(), text());
        focus.rect.adjust(-1, 0, 1, 0);
        focus.rect &= rect();
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace ui::qtview
