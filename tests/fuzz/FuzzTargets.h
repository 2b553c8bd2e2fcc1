#pragma once

// Entry points shared by the libFuzzer programs and the corpus replay test. Each answers 0 and
// aborts when a property of the reader does not hold.

#include <cstddef>
#include <cstdint>

int FuzzProfile(const std::uint8_t* data, std::size_t size);
int FuzzImageRecord(const std::uint8_t* data, std::size_t size);
int FuzzIniValues(const std::uint8_t* data, std::size_t size);
int FuzzLanguageModule(const std::uint8_t* data, std::size_t size);
int FuzzSkinLayout(const std::uint8_t* data, std::size_t size);

// Picture readers.
int FuzzBmp(const std::uint8_t* data, std::size_t size);
int FuzzTga(const std::uint8_t* data, std::size_t size);
int FuzzPcx(const std::uint8_t* data, std::size_t size);
int FuzzJpeg(const std::uint8_t* data, std::size_t size);
int FuzzPng(const std::uint8_t* data, std::size_t size);
int FuzzGif(const std::uint8_t* data, std::size_t size);
int FuzzTiff(const std::uint8_t* data, std::size_t size);
int FuzzWmf(const std::uint8_t* data, std::size_t size);
int FuzzEmf(const std::uint8_t* data, std::size_t size);

// Lossless rotation of a JPEG file.
int FuzzJpegRotation(const std::uint8_t* data, std::size_t size);

// Media library readers.
int FuzzThumbnailPage(const std::uint8_t* data, std::size_t size);
int FuzzThumbnailCount(const std::uint8_t* data, std::size_t size);
int FuzzAgeList(const std::uint8_t* data, std::size_t size);
int FuzzIptc(const std::uint8_t* data, std::size_t size);
int FuzzMediaFileInfo(const std::uint8_t* data, std::size_t size);
int FuzzExif(const std::uint8_t* data, std::size_t size);
int FuzzJpegImageRecord(const std::uint8_t* data, std::size_t size);
int FuzzFaceRecord(const std::uint8_t* data, std::size_t size);
int FuzzThumbnailHistogram(const std::uint8_t* data, std::size_t size);

// The library's tables.
int FuzzMediaTable(const std::uint8_t* data, std::size_t size);
int FuzzTagTable(const std::uint8_t* data, std::size_t size);

// The shell's icon sets.
int FuzzIconSet(const std::uint8_t* data, std::size_t size);

// The recognition libraries' data files.
int FuzzFaceLevel(const std::uint8_t* data, std::size_t size);
int FuzzFisherModel(const std::uint8_t* data, std::size_t size);
int FuzzSceneModel(const std::uint8_t* data, std::size_t size);

// The video and music items' readers.
int FuzzId3(const std::uint8_t* data, std::size_t size);
int FuzzAsf(const std::uint8_t* data, std::size_t size);
int FuzzSceneIndex(const std::uint8_t* data, std::size_t size);

// The media tree's files.
int FuzzMediaTree(const std::uint8_t* data, std::size_t size);
int FuzzActiveAlbum(const std::uint8_t* data, std::size_t size);
int FuzzCollection(const std::uint8_t* data, std::size_t size);

// The library manager's load (with backup and recovery) over a whole database.
int FuzzLibraryLoad(const std::uint8_t* data, std::size_t size);

// The directory watcher's walk over the change records of a read.
int FuzzChangeRecords(const std::uint8_t* data, std::size_t size);

// A video file through the frame reader and the frame grabber.
int FuzzVideoFile(const std::uint8_t* data, std::size_t size);
