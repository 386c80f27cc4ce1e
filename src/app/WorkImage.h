#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class ByteFile;
class OutputFile;

// The working file behind the window: created for an image, replaced by a load or a read only
// once the new image is whole, copied out by a save.
class WorkImage {
public:
    WorkImage(ByteFile &workFile, bool &imageLoaded);

    // The working file created empty, at the place WorkFileLocation gives.
    void create();
    // Commits bytes as the working file at location (a path from WorkFileLocation).
    void replace(OutputFile &replacement, const std::vector<uint8_t> &bytes, const std::string &location);
    // Bytes in place of the working file at its usual location.
    void replace(const std::vector<uint8_t> &bytes);
    // The image in file, HEX and S-record decoded, becomes the working file.
    void load(const QString &file);
    // The image written to file in the format its suffix names.
    void save(const QString &file);
    // The working file is kept under a bare name; this is where it was last opened.
    void notePath();

    // Edit Confirm changed bytes of the image since it was loaded, read, written or saved.
    void noteEdited() { edited_ = true; }
    // Before a change replaces an edited image: the image kept beside the chip's backup, as
    // "<backup name>-edited.bin". Returns that file's path; empty when there are no edits.
    std::string keepEdits(const std::string &backupPath);
    // How messages name the image: the file it was loaded from, else the working file.
    std::string name() const;

private:
    bool isOpenWorkFile(const QString &file) const;
    void copyTo(const QString &file);

    ByteFile &workFile_;
    bool &imageLoaded_;
    QString path_;
    std::string loadedFrom_;
    bool edited_ = false;
};
