#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace qn {

// A 4 px progress bar: determinate (the fraction done, eased over 200 ms to
// each new value) or indeterminate (a segment sliding across every 1.5 s; a
// fixed middle segment with reduced motion).
class QnProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 4;
    static constexpr int kValueMs = 200;
    static constexpr int kLoopMs = 1500;

    explicit QnProgressBar(std::optional<double> value = std::nullopt,
                           const QString &semanticsLabel = QString(), QWidget *parent = nullptr);

    // None: indeterminate. Clamped to 0..1; not-a-number counts as 0.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    void setSemanticsLabel(const QString &label);
    QString semanticsLabel() const { return m_label; }

    // The fraction drawn now.
    double displayedValue() const;
    // The filled segment as fractions of the width (start, end), before mirroring.
    std::pair<double, double> segment() const;
    bool isLooping() const { return m_loop != nullptr; }
    bool isAnimatingValue() const { return m_controller.state() == QAbstractAnimation::Running; }
    // The loop's phase (0..1) while it runs; tests and the gallery set it.
    void setLoopPhase(double t);
    // The accessible value: the percentage text, or empty while indeterminate.
    QString percentText() const;

    static double clampFraction(double v);
    // The segment of the indeterminate loop at phase t.
    static std::pair<double, double> loopSegment(double t);

    QSize sizeHint() const override { return {200, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void updateLoop();
    std::optional<double> m_value;
    QString m_label;
    double m_from = 0;
    double m_to = 0;
    QVariantAnimation m_controller;
    double m_controllerValue = 1.0;
    QVariantAnimation *m_loop = nullptr;
    double m_loopPhase = 0;
};

} // namespace qn
