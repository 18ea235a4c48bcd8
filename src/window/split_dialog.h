// The question before a collection is split into its tunes and they are converted: which folder
// the tunes go into. A new folder beside the collection, named after it, is proposed; another can
// be typed or browsed for.
#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace tunewright {

class SplitDialog final : public QDialog {
    Q_OBJECT

public:
    // For the collection at `collection`, which holds `tunes` tunes.
    SplitDialog(const QString& collection, std::size_t tunes, QWidget* parent = nullptr);

    // The folder as the field holds it, whole and in Qt's separators, a relative one taken from
    // the collection's folder; a folder that does not exist yet is made with its parents by
    // splitting.
    [[nodiscard]] QString Folder() const;

    QLineEdit* FolderField = nullptr;
    QPushButton* BrowseButton = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void Browse();

    QString collectionFolder_;
};

}  // namespace tunewright
