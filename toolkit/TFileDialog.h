#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

    // "QRX953 configuration files (*.953)|*.953|All files|*.*" -> Qt name filters.
    static QStringList QtNameFilters(const QString& filter);
    // Appends the default extension when the chosen name has none.
    static QString WithDefaultExt(const QString& fileName, const QString& defaultExt);

    using Hook = std::function<std::optional<QString>(const TFileDialog& dialog)>;
    static void SetHook(Hook hook);  // empty hook restores the real dialog

private:
    Kind kind_;
    QString title_;
    QString filter_;
    QString defaultExt_;
    int options_;
};
