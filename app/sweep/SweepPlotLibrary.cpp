/*
 * Returns a maker that loads the plot library from `folder` on its first call and caches the
 * resolved factory in shared state. Every copy of the maker then reuses it without loading again.
 */
#include "app/sweep/SweepPlotLibrary.h"

#include <QDir>
#include <QLibrary>

#include <memory>

TSweepPlotMaker SweepPlotLibraryIn(const QString& folder)
{
    using Make = TSweepPlotView* (*)(QWidget*);
    auto make = std::make_shared<Make>(nullptr);
    return [folder, make](QWidget* parent, QString* error) -> TSweepPlotView* {
        if (!*make) {
            QLibrary library(QDir(folder).filePath(QStringLiteral("qrxm-db718-sweepplot.so")));
            library.setLoadHints(QLibrary::PreventUnloadHint);
            *make = reinterpret_cast<Make>(library.resolve("qrxm_make_sweep_plot"));
            // On failure the error is passed out and the cache stays null, so the next call tries
            // again.
            if (!*make) {
                if (error)
                    *error = library.errorString();
                return nullptr;
            }
        }
        return (*make)(parent);
    };
}
