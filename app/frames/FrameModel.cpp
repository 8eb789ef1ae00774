/*
 * Keeps logged exchanges for a table view in a fixed-capacity ring and releases them to views in
 * batches. Append only queues into held_ and starts a single-shot timer; Flush, run by that timer
 * or called directly, trims to capacity, reports removals at the top and then insertions at the
 * bottom, and emits Flushed. data formats a cell only when it is asked for, and chooses the font
 * and alignment per column. TFrameFilterModel sits over the model and asks FrameFilterAccepts
 * about each source row.
 */
#include "app/frames/FrameModel.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

// The system's fixed face at the window font's size, so that a row of bytes
// is as tall as a row of words.
QFont FixedFaceAtWindowSize()
{
    // A pixel size wins over a point size, because a font set in pixels reports no point size and
    // the reverse.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont shown = QGuiApplication::font();
    if (shown.pixelSize() > 0)
        font.setPixelSize(shown.pixelSize());
    else if (shown.pointSizeF() > 0)
        font.setPointSizeF(shown.pointSizeF());
    return font;
}

} // namespace

TFrameModel::TFrameModel(QObject* parent, std::size_t capacity)
    : QAbstractTableModel(parent), ring_(capacity), bytesFont_(FixedFaceAtWindowSize())
{
    // Single-shot, and Append starts it only when it is idle, so a batch ends kBatchMs after its
    // first exchange, not after its last.
    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, &TFrameModel::Flush);
}

void TFrameModel::Append(const TFrameExchange& exchange)
{
    // held_ may grow to twice the capacity and is then cut back to the newest Capacity() entries.
    // With a capacity of 10, the 21st held exchange drops the oldest 11.
    held_.push_back(exchange);
    // Hours of polling while nothing flushes still hold no more than is kept.
    if (held_.size() > 2 * ring_.Capacity())
        held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(ring_.Capacity()));
    if (!batch_.isActive())
        batch_.start();
}

void TFrameModel::Flush()
{
    // Flush may also be called directly; stopping the timer spares a later timeout that would find
    // held_ empty.
    batch_.stop();
    if (held_.empty())
        return;
    const std::size_t capacity = ring_.Capacity();
    // After this trim, held_ holds no more than the capacity, so drop below can never exceed the
    // ring's size. With capacity 10, size 8 and 5 held, drop is 3: rows 0 to 2 go, and rows 5 to 9
    // come in.
    if (held_.size() > capacity)
        held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(capacity));
    const std::size_t size = ring_.Size();
    const std::size_t drop = size + held_.size() > capacity ? size + held_.size() - capacity : 0;
    if (drop > 0) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(drop) - 1);
        ring_.DropOldest(drop);
        endRemoveRows();
    }
    // The first new row follows the rows left after the drop.
    const int first = static_cast<int>(ring_.Size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(held_.size()) - 1);
    for (const TFrameExchange& e : held_)
        ring_.Push(e);
    endInsertRows();
    held_.clear();
    emit Flushed();
}

void TFrameModel::Clear()
{
    batch_.stop();
    held_.clear();
    // A reset rather than a removal, because every row goes.
    beginResetModel();
    ring_.Clear();
    endResetModel();
    // Emitted so that listeners such as the row count update after a clear as after a batch.
    emit Flushed();
}

int TFrameModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ring_.Size());
}

int TFrameModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kFrameColumnCount;
}

QVariant TFrameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    // Column numbers are taken as TFrameColumn values in the same order.
    const auto column = static_cast<TFrameColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return FrameCell(Exchange(index.row()), column);
    case Qt::FontRole:
        // Bytes line up under each other.
        if (column == TFrameColumn::Request || column == TFrameColumn::Reply || column == TFrameColumn::Hex)
            return bytesFont_;
        break;
    case Qt::TextAlignmentRole:
        if (column == TFrameColumn::Time || column == TFrameColumn::Value || column == TFrameColumn::Status ||
            column == TFrameColumn::Duration)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant TFrameModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles come from FrameColumnTitle; everything else is left to the
    // base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kFrameColumnCount)
        return FrameColumnTitle(static_cast<TFrameColumn>(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

TFrameFilterModel::TFrameFilterModel(TFrameModel& source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source)
{
    // The proxy holds the source by reference, so the source must outlive it.
    setSourceModel(&source_);
}

void TFrameFilterModel::SetFilter(const TFrameFilter& filter)
{
    filter_ = filter;
    // Makes the proxy re-run filterAcceptsRow over every source row.
    invalidateFilter();
}

const TFrameExchange& TFrameFilterModel::Exchange(int row) const
{
    // A proxy row is mapped through column 0 to its row in the source ring.
    return source_.Exchange(mapToSource(index(row, 0)).row());
}

bool TFrameFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return FrameFilterAccepts(filter_, source_.Exchange(sourceRow));
}
