#include "WorkImage.h"

#include "ByteFile.h"
#include "FileOps.h"
#include "ImageFile.h"
#include "OutputFile.h"
#include "WorkFileLocation.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

std::string localPath(const QString &file)
{
    return QFile::encodeName(file).toStdString();
}

} // namespace

WorkImage::WorkImage(ByteFile &workFile, bool &imageLoaded) : workFile_(workFile), imageLoaded_(imageLoaded)
{
}

void WorkImage::create()
{
    loadedFrom_.clear();
    edited_ = false;
    workFile_.bind(WorkFileLocation::path());
    workFile_.openCreate();
    notePath();
    imageLoaded_ = true;
}

void WorkImage::replace(OutputFile &replacement, const std::vector<uint8_t> &bytes, const std::string &location)
{
    replacement.commit(bytes);
    workFile_.bind(location);
    imageLoaded_ = true;
    loadedFrom_.clear();
    edited_ = false;
}

void WorkImage::replace(const std::vector<uint8_t> &bytes)
{
    const std::string location = WorkFileLocation::path();
    OutputFile replacement(location, OutputFile::Targets::RegularOnly);
    replace(replacement, bytes, location);
}

void WorkImage::notePath()
{
    path_ = QFileInfo(QFile::decodeName(workFile_.name().c_str())).absoluteFilePath();
}

bool WorkImage::isOpenWorkFile(const QString &file) const
{
    return workFile_.isOpen() && FileOps::sameFile(localPath(file), localPath(path_));
}

void WorkImage::load(const QString &file)
{
    const std::string location = WorkFileLocation::path();
    // The chosen file may be the working file itself: then it is loaded where it lies.
    if (!FileOps::sameFile(localPath(file), location)) {
        // Read whole and written beside the working file before it takes its place: a load that
        // fails leaves the image that was there, open and shown. HEX and S-record files, known
        // by their suffix alone, are decoded, since the working file holds the image itself; any
        // other file is loaded byte for byte, whatever text it holds.
        const std::string path = localPath(file);
        const std::vector<uint8_t> bytes =
            ImageFile::read(path, imageFormatForFile(path), std::nullopt, ImageFile::Source::RegularOnly);
        OutputFile replacement(location, OutputFile::Targets::RegularOnly);
        replace(replacement, bytes, location);
    }
    workFile_.bind(location);
    imageLoaded_ = true;
    loadedFrom_ = localPath(QFileInfo(file).absoluteFilePath());
    edited_ = false;
}

void WorkImage::save(const QString &file)
{
    // Recreating the working file itself would empty it before the copy: it already holds
    // the image, so only the position moves to its end as after a copy.
    if (isOpenWorkFile(file)) {
        workFile_.seek(workFile_.length());
        return;
    }
    copyTo(file);
    edited_ = false;
}

std::string WorkImage::keepEdits(const std::string &backupPath)
{
    if (!edited_)
        return {};
    // "24C02-20261216-141502-1A2B3C4D.bin" -> "24C02-20261216-141502-1A2B3C4D-edited.bin"
    const std::string kept = std::filesystem::path(backupPath).replace_extension().string() + "-edited.bin";
    workFile_.seek(0);
    OutputFile(kept, OutputFile::Targets::RegularOnly).commit(workFile_.readToEnd());
    return kept;
}

std::string WorkImage::name() const
{
    return loadedFrom_.empty() ? workFile_.name() : loadedFrom_;
}

void WorkImage::copyTo(const QString &file)
{
    // The image is read first and the target replaced only when the copy is complete, so a
    // failing save never damages the file it was to replace.
    workFile_.seek(0);
    const std::vector<uint8_t> bytes = workFile_.readToEnd();
    const std::string target = localPath(file);
    OutputFile(target, OutputFile::Targets::RegularOnly).commit(ImageFile::encode(target, std::nullopt, bytes));
}
