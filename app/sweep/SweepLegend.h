#pragma once

// The sweep plot's legend: an entry per run with the run's line and mark
// and its whole text, in as many columns as the width holds. More runs wrap
// onto more rows instead of cutting the texts short, so the settings that
// tell runs apart stay readable however many there are.

#include <QPainterPath>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

#include "app/sweep/SweepChart.h"

class QPainter;

struct TLegendGrid {
    int columns = 1;
    int rows = 0;
};

// `count` entries as wide as `entryWidth` in `width`, `spacing` between
// columns: as many columns as fit, at least one, filled row by row. Pure.
TLegendGrid SweepLegendGrid(int count, int entryWidth, int width, int spacing);

// How tall the legend is drawn below a plot `plotHeight` tall when all its
// rows need `full`: all of them up to two fifths of the plot, never less
// than `oneRow`; it scrolls past that. Pure.
int SweepLegendHeight(int full, int plotHeight, int oneRow);

// The outline of a mark of `size`, centred on the origin, as the chart draws it.
QPainterPath SweepMarkerPath(TSweepMarker marker, double size);

class TSweepLegend : public QWidget
{
    Q_OBJECT
public:
    struct Entry {
        QString text;
        TSweepRunStyle style;
        bool shown = true;  // a hidden run's text is greyed
    };

    explicit TSweepLegend(QWidget* parent = nullptr);

    void SetEntries(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return entries_; }
    // Where entry `index`, and its text, are drawn at `width`.
    QRect EntryRect(int index, int width) const;
    QRect TextRect(int index, int width) const;
    int EntryAt(const QPoint& point) const;  // -1 between entries
    TLegendGrid Grid(int width) const;
    // Every entry at `width`, as tall as heightForWidth: on the widget, and
    // below the plot in its saved picture whatever part is scrolled into view.
    void Paint(QPainter& painter, int width) const;

    int OneRowHeight() const;  // 0 with no entries
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Clicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int EntryWidth() const;  // the key and the widest text
    int RowHeight() const;

    std::vector<Entry> entries_;
};

class QScrollArea;

// The chart over its legend. The legend takes the rows it needs up to a
// share of the height and scrolls past that, so that the plot keeps its
// room however many runs there are.
class TSweepPlot : public QWidget
{
public:
    TSweepPlot(QWidget* chart, TSweepLegend* legend, QWidget* parent);

    void Arrange();  // after the legend's entries change
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* chart_;
    TSweepLegend* legend_;
    QScrollArea* scroll_;
};
