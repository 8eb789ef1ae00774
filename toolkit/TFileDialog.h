#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// A modal file dialog described the classic way: a title, a filter of
// "description|pattern" pairs, a default extension and options. Tests give
// the answer through a hook instead of racing a real modal dialog.
class TFileDialog
{
public:
    enum Kind { Open, Save };
    enum Option {
        HideReadOnly = 1, PathMustExist = 2, FileMustExist = 4, OverwritePrompt = 8, EnableSizing = 16
    };

    TFileDialog(Kind kind, QString title, QString filter, QString defaultExt, int options);

    Kind DialogKind() const { return kind_; }
    const QString& Title() const { return title_; }
    const QString& Filter() const { return filter_; }
    const QString& DefaultExt() const { return defaultExt_; }
    int Options() const { return options_; }

    QString FileName;

    // Shows the dialog; true when the user chose a file (then in FileName).
    bool Execute(QWidget* parent);

    // The dialog Execute shows, not yet shown: the filter list shows each
    // description as written, and a name the options refuse keeps the dialog
    // open with a warning. Tests show it without blocking.
    std::unique_ptr<QFileDialog> CreateDialog(QWidget* parent) const;

    // Why the options refuse `fileName` (default extension added), or empty.
    QString Refusal(const QString& fileName) const;

    // "QRX953 configuration files (*.953)|*.953|All files|*.*" -> Qt name filters.
    static QStringList QtNameFilters(const QString& filter);
    // The descriptions alone, as the filter list shows them.
    static QStringList FilterDescriptions(const QString& filter);
    // Appends the default extension when the chosen name has none.
    static QString WithDefaultExt(const QString& fileName, const QString& defaultExt);

    using Hook = std::function<std::optional<QString>(const TFileDialog& dialog)>;
    static void SetHook(Hook hook);  // empty hook restores the real dialog

    // Where a refusal goes instead of the warning box; nullptr restores it.
    using RefusalSink = void (*)(const QString& text);
    static void SetRefusalSink(RefusalSink sink);

private:
    Kind kind_;
    QString title_;
    QString filter_;
    QString defaultExt_;
    int options_;
};
