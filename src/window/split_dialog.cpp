/*
 * Asks for the folder that a collection's tunes go into before the window splits and converts
 * them. The constructor proposes a folder and keeps the collection's own folder as the base for
 * relative text. The field's text is the one state that typing and browsing both change, and
 * Folder() works out the path from it afresh at each call. The caller runs the dialog and reads
 * Folder() once it is accepted.
 */
#include "window/split_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "batch/split_collection.h"
#include "window/core_text.h"

namespace tunewright {

SplitDialog::SplitDialog(const QString& collection, std::size_t tunes, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Splitd"));
    setWindowTitle(QStringLiteral("Split into %1 tunes and convert").arg(tunes));
    // Whole, whatever folder the program was started from; a folder typed relative is beside
    // the collection too.
    const QFileInfo where(collection);
    collectionFolder_ = where.absolutePath();
    const QString name = where.fileName();
    auto* what = new QLabel(QStringLiteral("%1 holds %2 tunes, one a line. Each is written as a "
                                           "file of its own into this folder, then converted:")
                                .arg(ShownText(ToCoreText(name)))
                                .arg(tunes),
                            this);
    what->setWordWrap(true);

    FolderField = new QLineEdit(QDir::toNativeSeparators(FromCoreText(
                                    SuggestedSplitFolder(ToCoreText(where.absoluteFilePath())))),
                                this);
    FolderField->setObjectName(QStringLiteral("folder"));
    FolderField->setAccessibleName(QStringLiteral("Folder for the tunes"));
    // A path is long: room for one, with the end in view.
    FolderField->setMinimumWidth(FolderField->fontMetrics().averageCharWidth() * 50);
    // The proposal is selected, so typing replaces it whole.
    FolderField->selectAll();
    auto* label = new QLabel(QStringLiteral("&Folder:"), this);
    label->setBuddy(FolderField);
    BrowseButton = new QPushButton(QStringLiteral("&Browse…"), this);
    BrowseButton->setAccessibleName(QStringLiteral("Browse for the folder"));
    // A dialog's push buttons are auto-default: with the focus here, Return would open the browser
    // instead of accepting the dialog.
    BrowseButton->setAutoDefault(false);
    connect(BrowseButton, &QPushButton::clicked, this, &SplitDialog::Browse);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = Buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Split and convert"));
    ok->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No folder, no splitting: the tunes would go beside the collection unasked.
    connect(FolderField, &QLineEdit::textChanged, ok,
            [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });

    auto* folderRow = new QGridLayout;
    folderRow->addWidget(label, 0, 0);
    folderRow->addWidget(FolderField, 0, 1);
    folderRow->addWidget(BrowseButton, 0, 2);
    folderRow->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addLayout(folderRow);
    layout->addWidget(Buttons);
    FolderField->setFocus(Qt::OtherFocusReason);
}

// Trimmed text is resolved against the collection's folder, then cleaned: with a collection in
// /music, " sets/../new " gives /music/new, while an absolute path ignores that base.
QString SplitDialog::Folder() const {
    return QDir::cleanPath(
        QDir(collectionFolder_)
            .absoluteFilePath(QDir::fromNativeSeparators(FolderField->text().trimmed())));
}

void SplitDialog::Browse() {
    // From the nearest folder of the field's that exists: the proposed one does not yet.
    QString from = Folder();
    // With only /music there, /music/a/b goes to /music/a, then /music, and stops. A root is its
    // own parent, so a missing one would loop for ever without the comparison; it ends as an empty
    // path.
    while (!from.isEmpty() && !QFileInfo(from).isDir()) {
        const QString up = QFileInfo(from).path();
        from = up == from ? QString() : up;
    }
    const QString picked = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Folder for the tunes"), from, QFileDialog::ShowDirsOnly);
    // A cancelled browser gives an empty path, and the field keeps its text. Setting the text
    // emits textChanged, which enables OK again if the field had been blank.
    if (!picked.isEmpty()) {
        FolderField->setText(QDir::toNativeSeparators(picked));
    }
}

}  // namespace tunewright
