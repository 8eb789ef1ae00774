#pragma once

#include <QAbstractSpinBox>
#include <QStringList>
#include <cstdint>

// Integer spin edit with the value rules the register pages rely on: text that
// is no integer reads as the minimum, a value set by the program is clamped,
// a typed value stays as typed until the focus leaves, then it is clamped.
class TSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    void SetRange(std::int64_t minimum, std::int64_t maximum);
    std::int64_t MinValue() const { return minimum_; }
    std::int64_t MaxValue() const { return maximum_; }

    // The longest texts the edit shows for its range. The window's font is
    // kept while the text shown fits; a longer one gets a smaller font, a
    // pixel at a time, until it shows unscrolled.
    QStringList ExtremeTexts() const;

    std::int64_t Value() const;          // the text as typed, minimum when no integer
    void SetValue(std::int64_t value);   // clamped
    QString Text() const;
    void SetText(const QString& text);   // as if typed

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

signals:
    void Change();  // every change of the text, by the user or the program

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitFont();

    std::int64_t minimum_ = 0;
    std::int64_t maximum_ = 100;
};

// Floating-point spin edit: "." as decimal point whatever the locale; a
// comma the user types or pastes (the decimal key of many keyboards) is
// taken as the point.
class TFloatSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TFloatSpinEdit(QWidget* parent = nullptr);

    void SetRange(double minimum, double maximum);
    void SetIncrement(double step) { increment_ = step; }
    // What the user types, pastes or drops may not make the text longer
    // than `length`; text the program puts in (a loaded value) is exempt,
    // and deleting from a longer text always works.
    void SetMaxTypedLength(int length);
    double MinValue() const { return minimum_; }
    double MaxValue() const { return maximum_; }

    // As for TSpinEdit, and a full-length typed number; the font is fitted
    // to these, so that it stays the same while the user types.
    QStringList ExtremeTexts() const;

    double Value() const;          // minimum when the text is no number
    void SetValue(double value);   // clamped
    QString Text() const;
    void SetText(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

    static QString FormatValue(double value);

signals:
    void Change();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitFont();
    void SetTextFromProgram(const QString& text);

    double minimum_ = 0;
    double maximum_ = 100;
    double increment_ = 0.01;
    int maxTypedLength_ = 0;   // 0: no limit
    QString shownText_;        // the text before the edit being validated
    bool programText_ = false;
};
