#pragma once

#include "desktop_qn/dt_day_periods.h"
#include "desktop_qn/dt_time_value.h"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace qn {

// The segments' accessibility labels: the Desktop catalogue's hour, minutes,
// seconds and amOrPm messages.
struct DtTimeFieldTexts {
    QString hour;
    QString minutes;
    QString seconds;
    QString amOrPm;
};

class DtTimeSegmentCell;

// Edits a time of day in place as a row of segments (hour, minute, optional
// second, and AM/PM on the 12-hour clock), filled by typing digits or stepped
// with the arrow keys. Without onChanged the field is disabled.
class DtTimeField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool use24Hour = true;
        bool showSeconds = false;
        QString semanticLabel;
        DtTimeFieldTexts texts;
        // The locale's AM/PM texts and order; taken from the widget's locale
        // when not given.
        std::optional<DtDayPeriods> dayPeriods;
        // The 12-hour clock's hour as two digits ("01"), as an "hh" pattern writes it.
        bool hourLeadingZero = false;
    };

    DtTimeField(DtTimeValue value, Options options, QWidget *parent = nullptr);
    ~DtTimeField() override;

    void setValue(DtTimeValue value);
    DtTimeValue value() const { return m_value; }
    void setOnChanged(std::function<void(DtTimeValue)> onChanged);
    void setOnSubmitted(std::function<void(DtTimeValue)> onSubmitted);
    void setUse24Hour(bool use24Hour);
    bool isEnabledField() const { return static_cast<bool>(m_onChanged); }

    DtDayPeriods dayPeriods() const;
    std::vector<DtTimeSegment> segments() const;
    // The text of the whole field for assistive technology.
    QString timeText() const;
    // A segment's shown text (its typing buffer while it has one).
    QString segmentText(DtTimeSegment segment) const;
    DtTimeSegmentCell *cell(DtTimeSegment segment) const;
    std::optional<DtTimeSegment> focusedSegment() const { return m_focused; }
    QString typingBuffer() const { return m_buffer; }
    // Border as drawn now.
    double borderWidth() const;
    QColor borderColour() const;

    void stepSegment(DtTimeSegment segment, int delta);
    void typeDigit(DtTimeSegment segment, int digit);
    void setTime(DtTimeValue value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    friend class DtTimeSegmentCell;
    bool handleKey(DtTimeSegment segment, QKeyEvent *event);
    void segmentFocusIn(DtTimeSegment segment);
    void segmentFocusOut(DtTimeSegment segment);
    void focusNeighbour(DtTimeSegment segment, int direction);
    void setSegmentTo(DtTimeSegment segment, int n);
    void relayout();
    void refresh();
    QString label(DtTimeSegment segment) const;

    DtTimeValue m_value;
    Options m_options;
    std::function<void(DtTimeValue)> m_onChanged;
    std::function<void(DtTimeValue)> m_onSubmitted;
    std::array<DtTimeSegmentCell *, 4> m_cells{};
    std::optional<DtTimeSegment> m_focused;
    QString m_buffer;
    std::optional<DtTimeSegment> m_bufferSegment;
    bool m_dying = false;
};

// One segment: focusable, drawn with selectedTint while focused.
class DtTimeSegmentCell : public QWidget {
    Q_OBJECT
public:
    DtTimeSegmentCell(DtTimeField *field, DtTimeSegment segment);
    DtTimeSegment segment() const { return m_segment; }
    DtTimeField *field() const { return m_field; }
    QString text() const { return m_field->segmentText(m_segment); }
    QString label() const { return m_field->label(m_segment); }
    // The texts the segment would show one step up and one step down.
    QString steppedText(int delta) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    bool event(QEvent *) override;

private:
    DtTimeField *m_field;
    DtTimeSegment m_segment;
};

} // namespace qn
