#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <vector>

#include "board/FrameLog.h"

// The exchanges the frame window lists, the last kMaxRows of them. Append
// only holds an exchange; the rows go in together at most every kBatchMs,
// so a busy poll costs the view one insertion and one paint a batch, and a
// cell is put into words only when it is drawn. Measured on the Graph poll
// (qrxm-bench poll): batches of 100 ms cost it 8 % of its cycles and 75 %
// more CPU per cycle, batches of 250 ms 2.5 % and 35 %.
class TFrameModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr std::size_t kMaxRows = 100000;
    static constexpr int kBatchMs = 250;

    explicit TFrameModel(QObject* parent = nullptr, std::size_t capacity = kMaxRows);

    void Append(const TFrameExchange& exchange);
    // The held exchanges go in now.
    void Flush();
    void Clear();
    std::size_t Held() const { return held_.size(); }
    std::size_t Capacity() const { return ring_.Capacity(); }
    const TFrameExchange& Exchange(int row) const { return ring_.At(static_cast<std::size_t>(row)); }
    // The face of the columns of bytes.
    const QFont& BytesFont() const { return bytesFont_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After each batch.
    void Flushed();

private:
    TExchangeRing ring_;
    std::vector<TFrameExchange> held_;
    QTimer batch_;
    QFont bytesFont_;
};

// The rows of a TFrameModel that the filter lets through.
class TFrameFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TFrameFilterModel(TFrameModel& source, QObject* parent = nullptr);
    void SetFilter(const TFrameFilter& filter);
    const TFrameFilter& Filter() const { return filter_; }
    const TFrameExchange& Exchange(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TFrameModel& source_;
    TFrameFilter filter_;
};
