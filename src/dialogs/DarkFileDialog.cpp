/*
 * Opens Qt's own file dialog in a dark palette to pick one or more existing files, and returns
 * their paths, or an empty list on cancel. DarkPalette builds the palette on each call. After
 * construction the dialog's tree views are found and their columns resized.
 */
#include "dialogs/DarkFileDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QPalette>
#include <QTreeView>

namespace {

QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 48, 52);
    const QColor base(30, 32, 35);
    const QColor text(235, 235, 235);
    // Active and Inactive get the same colours, so the dialog looks the same when it loses focus.
    // For Disabled only the three text roles below are set.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, QColor(64, 68, 73));
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::Highlight, QColor(13, 85, 231));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, window);
        p.setColor(g, QPalette::ToolTipText, text);
        p.setColor(g, QPalette::PlaceholderText, QColor(150, 150, 150));
    }
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    return p;
}

} // namespace

QStringList DarkFileDialog::OpenFiles(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title, QString(), filter);
    // Qt's own dialog, so that it takes the palette (a platform one would not).
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Only files that exist can be chosen, several at once, and selectedFiles returns all of them.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setPalette(DarkPalette());
    dialog.setAutoFillBackground(true);
    dialog.resize(900, 560);
    // The name column takes what the size, type and date columns leave.
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        // Columns 1 to 3 fit their contents, none narrower than 90 pixels, and column 0 stretches
        // over the rest.
        for (int column = 1; column < 4; ++column) {
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        view->header()->setMinimumSectionSize(90);
    }
    // Any result other than Accepted, closing the window included, gives an empty list.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}
