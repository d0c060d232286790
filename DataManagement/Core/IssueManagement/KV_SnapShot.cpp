// FreeImage first: the snapshot header declares the image library glue only
// where the library's types are known.
#include <FreeImage.h>

#include "KV_SnapShot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <boost/filesystem.hpp>
#include <fcntl.h>
#include <unistd.h>

#include "KV_ArchiveFiles.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_File.h"
#include "KV_Helper.h"
#include "KV_IBcfDataService.h"
#include "KV_ImageFunctions.h"
#include "KV_ImageLibrary.h"
#include "KV_Log.h"
#include "KV_Issue.h"
#include "KV_MemoryFile.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TaskCacheSnapShotThumbnail.h"
#include "KV_TaskManager.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

const wchar_t* const TOO_LARGE_TEXT = L"The picture has more than 64 megapixels";
// Unless a snapshot is backed by an archive file, its cache names are the viewpoint GUID plus one
// of these suffixes; GUID "abc" gives "abci.png" and "abct.png".
const wchar_t* const IMAGE_SUFFIX = L"i.png";
const wchar_t* const THUMBNAIL_SUFFIX = L"t.png";

// A picture file named by a BCF archive must lie in its topic folder: no
// folder part, no parent reference, nothing absolute.
bool IsBareFileName(const std::wstring& name)
{
    // Besides the empty name, "." and any slash, any ".." pair anywhere is refused, so "a..png"
    // fails too.
    if (name.empty() || name == L".")
        return false;
    if (name.find_first_of(L"/\\") != std::wstring::npos)
        return false;
    if (name.find(L"..") != std::wstring::npos)
        return false;
    return name.find(L'\0') == std::wstring::npos;
}

// Any kind other than IMAGE gets the thumbnail suffix; the callers that could pass other kinds
// filter them out first.
const wchar_t* SuffixOf(int kind) { return kind == KV_SnapShot::IMAGE ? IMAGE_SUFFIX : THUMBNAIL_SUFFIX; }

// Closes the image library's bitmap when the pipeline leaves.
struct BitmapHolder
{
    FIBITMAP* bitmap = nullptr;
    // ProcessBitmap may swap the bitmap for a reloaded or scaled one through its reference, so
    // whatever is current when the pipeline leaves is the one released.
    ~BitmapHolder()
    {
        if (bitmap != nullptr)
            KV_ImageFunctions::Get().Unload(bitmap);
    }
};

} // namespace

// ---------------------------------------------------------------- image library glue

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    // The handle is cast back without a check, so every IO table built here must be given a
    // KV_MemoryFile as its handle.
    return static_cast<unsigned>(static_cast<KV_MemoryFile*>(handle)->Read(buffer, size, count));
}

unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(static_cast<KV_MemoryFile*>(handle)->Write(buffer, size, count));
}

int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin)
{
    return static_cast<KV_MemoryFile*>(handle)->Seek(offset, origin);
}

long DLL_CALLCONV TellProc(fi_handle handle) { return static_cast<KV_MemoryFile*>(handle)->Tell(); }

// The table holds only function pointers; all position and size state lives in the memory file
// passed as the handle.
FreeImageIO MemoryFileIO()
{
    FreeImageIO io;
    io.read_proc = ReadProc;
    io.write_proc = WriteProc;
    io.seek_proc = SeekProc;
    io.tell_proc = TellProc;
    return io;
}

// Fits the picture inside the bounds and keeps its aspect, rounding to the nearest pixel.
// 3000x1000 in 1500x1500 gives h = floor(1500*1000/3000+0.5) = 500 and w = 1500, and the height
// step is skipped. 1000x4000 skips the width step and gets w = floor(1500*1000/4000+0.5) = 375 and
// h = 1500. The result tells whether either step ran; width and height hold the final size even
// when it is false.
bool DetermineRescale(FIBITMAP* bitmap, unsigned long maxWidth, unsigned long maxHeight, unsigned long& width,
                      unsigned long& height)
{
    width = 0;
    height = 0;
    if (bitmap == nullptr)
        return false;
    const KV_ImageFunctions& image = KV_ImageFunctions::Get();
    std::uint64_t w = image.GetWidth(bitmap);
    std::uint64_t h = image.GetHeight(bitmap);
    bool scale = false;
    // Width first; the height step works on the result of the width step.
    if (w > maxWidth)
    {
        h = static_cast<std::uint64_t>(std::floor(static_cast<double>(maxWidth) * static_cast<double>(h) /
                                                      static_cast<double>(w) +
                                                  0.5));
        w = maxWidth;
        scale = true;
    }
    if (h > maxHeight)
    {
        w = static_cast<std::uint64_t>(std::floor(static_cast<double>(maxHeight) * static_cast<double>(w) /
                                                      static_cast<double>(h) +
                                                  0.5));
        h = maxHeight;
        scale = true;
    }
    width = static_cast<unsigned long>(w);
    height = static_cast<unsigned long>(h);
    return scale;
}

FIBITMAP* RescaleBitmap(FIBITMAP* bitmap, unsigned long width, unsigned long height)
{
    if (bitmap == nullptr)
        return nullptr;
    // The library takes int sizes, so a zero size or one above INT_MAX gives no scaled bitmap; the
    // caller then encodes the unscaled picture unless it is already a PNG.
    const unsigned long limit = static_cast<unsigned long>(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > limit || height > limit)
        return nullptr;
    return KV_ImageFunctions::Get().Rescale(bitmap, static_cast<int>(width), static_cast<int>(height),
                                            FILTER_CATMULLROM);
}

// True only when something was encoded into target. False covers a PNG kept byte for byte, a
// failed PNG rescale, a failed save and a failed decode; the caller tells the decode failure apart
// because bitmap comes back null.
bool ProcessBitmap(FIBITMAP*& bitmap, unsigned long maxWidth, unsigned long maxHeight, FreeImageIO* io,
                   FREE_IMAGE_FORMAT format, KV_MemoryFile* source, KV_MemoryFile* target)
{
    if (bitmap == nullptr)
        return false;
    unsigned long width = 0;
    unsigned long height = 0;
    const bool scale = DetermineRescale(bitmap, maxWidth, maxHeight, width, height);
    // A PNG that fits is kept as it is, byte for byte.
    if (format == FIF_PNG && !scale)
        return false;

    const KV_ImageFunctions& image = KV_ImageFunctions::Get();
    // Pixels are decoded only now that they are needed.
    if (!image.HasPixels(bitmap))
    {
        // The header-only bitmap is dropped and the whole file is decoded again from the start,
        // because sniffing and the header load moved the position.
        image.Unload(bitmap);
        source->Seek(0, SEEK_SET);
        bitmap = image.LoadFromHandle(format, io, static_cast<fi_handle>(source), 0);
        if (bitmap == nullptr)
            return false;
    }

    if (scale)
    {
        FIBITMAP* scaled = RescaleBitmap(bitmap, width, height);
        if (scaled != nullptr)
        {
            const bool encoded = image.SaveToHandle(FIF_PNG, scaled, io, static_cast<fi_handle>(target), 0) != 0;
            // A following thumbnail step starts from the scaled picture.
            image.Unload(bitmap);
            bitmap = scaled;
            return encoded;
        }
    }
    // A non-PNG that needs no scaling, or whose rescale failed, is re-encoded unscaled as a PNG.
    if (format != FIF_PNG)
        return image.SaveToHandle(FIF_PNG, bitmap, io, static_cast<fi_handle>(target), 0) != 0;
    return false;
}

// ---------------------------------------------------------------- construction and life

KV_SnapShot::KV_SnapShot(KV_Issue* issue, KV_ViewPoint* viewPoint)
    : KV_ControllableData(static_cast<KV_ControllableData*>(issue)), m_viewPoint(viewPoint), m_issue(issue)
{
    Initialize();
}

// With the viewpoint known only by its GUID there is no viewpoint to ask, so the edit right comes
// from the caller.
KV_SnapShot::KV_SnapShot(KV_Issue* issue, const std::wstring& viewPointGuid, bool mayEdit)
    : KV_ControllableData(static_cast<KV_ControllableData*>(issue)), m_viewPoint(nullptr),
      m_viewPointGuid(viewPointGuid), m_issue(issue)
{
    Initialize();
    if (mayEdit)
        m_allowedOperations.insert(KV_Operation::SnapShotEdit);
}

// The order is: remove the queued thumbnail task, tell the project manager, then free the buffers
// under the lock, so that a thread inside a locked method finishes first. The mutex itself goes
// last.
KV_SnapShot::~KV_SnapShot()
{
    // The task runs on the worker thread with this snapshot: it must be gone first.
    if (m_hasThumbnailTask && m_issue != nullptr && m_issue->GetProject() != nullptr)
    {
        if (KV_TaskManager* tasks = m_issue->GetProject()->GetTaskManager())
            tasks->RemoveTask(m_thumbnailTaskId);
    }
    if (KV_ProjectManager* manager = GetProjectManager())
        manager->SnapShotDestroyed(this);
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        FreeBuffer(m_image);
        FreeBuffer(m_thumbnail);
    }
    m_lock.reset();
}

// Modification stamps are always allowed. The picture edit right follows the viewpoint's edit
// right, checked once here and not again later.
void KV_SnapShot::Initialize()
{
    m_lock = std::make_unique<std::recursive_mutex>();
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    if (m_viewPoint != nullptr && m_viewPoint->IsOperationAllowed(KV_Operation::ViewPointEdit, nullptr))
        m_allowedOperations.insert(KV_Operation::SnapShotEdit);
}

// free of null does nothing, and nulling the pointer makes a second call do nothing as well.
void KV_SnapShot::FreeBuffer(unsigned char*& buffer)
{
    std::free(buffer);
    buffer = nullptr;
}

void KV_SnapShot::ClearData()
{
    // Unlike Unload this also zeroes the sizes, but it leaves the known flags as they are.
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    FreeBuffer(m_image);
    FreeBuffer(m_thumbnail);
    m_imageSize = 0;
    m_thumbnailSize = 0;
}

// Frees only the buffers; the sizes and known flags stay, so sizes are still answered, and the
// next read brings the pictures back from the cache file or the server. While another thread holds
// the lock it returns false and keeps the buffers.
bool KV_SnapShot::Unload()
{
    // Never wait: the project manager calls this while holding its own lock.
    if (!m_lock->try_lock())
        return false;
    FreeBuffer(m_image);
    FreeBuffer(m_thumbnail);
    m_lock->unlock();
    return true;
}

void KV_SnapShot::Publish() {}

// ---------------------------------------------------------------- helpers

bool KV_SnapShot::IsLocalStorageEnabled() const
{
    // Without a folder the cache names would be taken relative to the working directory.
    return m_issue != nullptr && m_issue->IsLocalStorageEnabled() && !m_issue->GetLocalStoragePath().empty();
}

bool KV_SnapShot::IsOnline() const
{
    const KV_ProjectManager* manager = GetProjectManager();
    return manager != nullptr && manager->IsOnlineMode();
}

// Only snapshots that can reload from the disk cache are reported, because only they can give up
// their buffers in Unload.
void KV_SnapShot::ReportAccess()
{
    if (!IsLocalStorageEnabled())
        return;
    if (KV_ProjectManager* manager = GetProjectManager())
        manager->SnapShotAccessed(this);
}

// Joins the issue folder and the name with exactly one slash: "dir" and "a.png" give "dir/a.png",
// as does "dir/". An empty name gives the folder itself.
std::string KV_SnapShot::CachePath(const std::wstring& name) const
{
    std::wstring path = m_issue != nullptr ? m_issue->GetLocalStoragePath() : std::wstring();
    if (!name.empty())
    {
        if (!path.empty() && path.back() != L'/')
            path += L'/';
        path += name;
    }
    return VARZO::StringConversions::WstringToString(path);
}

KV_ViewPoint* KV_SnapShot::GetViewPoint() const { return m_viewPoint; }

std::wstring KV_SnapShot::GetViewPointGuid() const
{
    return m_viewPoint != nullptr ? m_viewPoint->GetGuid() : m_viewPointGuid;
}

KV_Issue* KV_SnapShot::GetIssue() const { return m_issue; }

bool KV_SnapShot::IsOfPublishedViewPoint() const
{
    // One known only by its GUID is a server viewpoint.
    if (m_viewPoint == nullptr)
        return !m_viewPointGuid.empty();
    return !m_viewPoint->GetGuid().empty() && m_viewPoint->IsPublished();
}

std::wstring KV_SnapShot::GetFileName() const
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    return m_fileName;
}

bool KV_SnapShot::IsFileBased() const
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    return m_fileBased;
}

std::string KV_SnapShot::GetPictureFile() const
{
    if (!IsFileBased() || !IsLocalStorageEnabled())
        return std::string();
    return GetCacheFileName(IMAGE);
}

// ---------------------------------------------------------------- setting pictures

void KV_SnapShot::SetImage(const unsigned char* bytes, unsigned size) { SetImageInternal(bytes, size); }

void KV_SnapShot::SetImage(char* bytes, unsigned size)
{
    SetImageInternal(reinterpret_cast<const unsigned char*>(bytes), size);
}

// Throws before any change when editing is refused. The rest runs under the lock: it resets the
// archive state and the thumbnail, copies the bytes, runs the full pipeline (scale the image, make
// a thumbnail) and then stores both cache files. A refused or undecodable picture leaves no
// picture at all, in memory or on disk.
void KV_SnapShot::SetImageInternal(const unsigned char* bytes, unsigned size)
{
    TryOperationAllowed(KV_Operation::SnapShotEdit);
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        // A new local picture replaces the archive's picture file: from now on
        // it lives under the viewpoint's own cache names, and the earlier
        // thumbnail no longer belongs to it.
        m_fileBased = false;
        m_fileName.clear();
        // The old thumbnail is dropped before processing, so the pipeline writes a new one into an
        // empty buffer.
        FreeBuffer(m_thumbnail);
        m_thumbnailSize = 0;
        m_thumbnailSizeKnown = false;

        bool valid = bytes != nullptr && size != 0;
        if (valid)
        {
            KV_Helper::CopyBinaryData(&m_image, bytes, size);
            m_imageSize = size;
            m_imageSizeKnown = true;
            // ProcessImage may rewrite m_image in place as a scaled PNG and set m_imageSize to the
            // encoded length.
            valid = ProcessImage(true, true, true);
        }
        if (!valid)
        {
            ClearData();
            // Nor may the cache bring the earlier picture back.
            RemoveCacheFile(IMAGE);
            RemoveCacheFile(THUMBNAIL);
            throw KV_Exception(KV_ErrorCode::InvalidImageType,
                               m_pictureTooLarge ? TOO_LARGE_TEXT : ERROR_MSG_InvalidImageType, 0);
        }
        // Written after processing, so the cache holds the processed PNG rather than the bytes
        // that were passed in.
        WriteCacheFile(IMAGE, m_image, m_imageSize);
        // A null thumbnail means the image is small enough to serve as its own; an older thumbnail
        // file is removed so it is not read back.
        if (m_thumbnail != nullptr)
            WriteCacheFile(THUMBNAIL, m_thumbnail, m_thumbnailSize);
        else
            RemoveCacheFile(THUMBNAIL);
    }
    // Outside the lock: the choice reads the thumbnails of the issue's other snapshots.
    if (m_issue != nullptr)
        m_issue->DetermineDefaultViewPoint();
    ReportAccess();
}

// Takes the server's answer to a download. Null bytes mean the server has no picture, which stops
// further downloads, and a picture already held is kept. The image is scaled but no thumbnail is
// made. The change flags are cleared afterwards because ProcessImage sets them.
void KV_SnapShot::MergeImage(const unsigned char* bytes, unsigned long size)
{
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        if (bytes == nullptr)
            m_mayDownload = false;
        else if (m_image == nullptr && size != 0 && size <= std::numeric_limits<unsigned>::max())
        {
            KV_Helper::CopyBinaryData(&m_image, bytes, static_cast<unsigned>(size));
            m_imageSize = static_cast<unsigned>(size);
            m_imageSizeKnown = true;
            // On failure ProcessImage has already freed both buffers and zeroed both sizes.
            if (ProcessImage(true, true, false))
                WriteCacheFile(IMAGE, m_image, m_imageSize);
            // Asking again would only bring the same picture.
            else if (m_pictureTooLarge)
                m_mayDownload = false;
        }
        // A server picture is no local change.
        ResetChangedFlag();
    }
    ReportAccess();
}

// The thumbnail is both the source and the target here. A PNG within the thumbnail bounds stays
// byte for byte; a larger picture is decoded and re-encoded over the same buffer.
void KV_SnapShot::MergeThumbnail(const unsigned char* bytes, unsigned long size)
{
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        if (bytes == nullptr)
            m_mayDownload = false;
        else if (m_thumbnail == nullptr && size != 0 && size <= std::numeric_limits<unsigned>::max())
        {
            KV_Helper::CopyBinaryData(&m_thumbnail, bytes, static_cast<unsigned>(size));
            m_thumbnailSize = static_cast<unsigned>(size);
            m_thumbnailSizeKnown = true;
            if (ProcessImage(false, false, true) && m_thumbnail != nullptr)
                WriteCacheFile(THUMBNAIL, m_thumbnail, m_thumbnailSize);
            else if (m_pictureTooLarge)
                m_mayDownload = false;
        }
        ResetChangedFlag();
    }
    ReportAccess();
}

// The name comes from a BCF archive and becomes a path under the issue folder, so the bare-name
// check runs before anything changes. Buffers are kept; only the sizes are marked unknown.
void KV_SnapShot::SetFileName(const std::wstring& name)
{
    if (!IsBareFileName(name))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, L"The snapshot file name must be a plain file name of the topic folder", 0);
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        m_fileName = name;
        m_fileBased = true;
        // The sizes are learnt again from the file.
        m_imageSizeKnown = false;
        m_thumbnailSizeKnown = false;
    }
    if (m_issue != nullptr)
        m_issue->DetermineDefaultViewPoint();
}

// ---------------------------------------------------------------- the image pipeline

bool KV_SnapShot::ProcessImage(bool fromImage, bool scaleImage, bool makeThumbnail)
{
    // Runs under the lock. A missing source counts as success, and false comes only after both
    // buffers are freed. fromImage picks the buffer to read. scaleImage fits the image to the
    // project's image bounds (1500x1500 with no project) and encodes it back into m_image.
    // makeThumbnail fits the picture to the thumbnail bounds (300x300 with no project) and writes
    // it into m_thumbnail.
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    unsigned char** sourceBlock = fromImage ? &m_image : &m_thumbnail;
    const std::uint32_t sourceSize = fromImage ? m_imageSize.load() : m_thumbnailSize.load();
    if (*sourceBlock == nullptr || sourceSize == 0)
        return true;

    const KV_ImageFunctions& image = KV_ImageFunctions::Get();
    FreeImageIO io = MemoryFileIO();
    KV_MemoryFile source(sourceBlock, sourceSize);
    FREE_IMAGE_FORMAT format = image.GetFileTypeFromHandle(&io, static_cast<fi_handle>(&source), 0);
    BitmapHolder holder;
    // Content the library cannot even read the header of is no picture either,
    // nor is a format it cannot size from the header without decoding it.
    bool valid = format != FIF_UNKNOWN && image.FIFSupportsNoPixels(format);
    if (valid)
    {
        // Sniffing the type moved the position, so the stream is rewound before the header load.
        source.Seek(0, SEEK_SET);
        holder.bitmap = image.LoadFromHandle(format, &io, static_cast<fi_handle>(&source), FIF_LOAD_NOPIXELS);
        valid = holder.bitmap != nullptr;
    }
    // Decoding costs four bytes a pixel and scaling as much again: a picture
    // above the budget is refused on its header alone.
    m_pictureTooLarge = valid && !IsWithinPictureBudget(image.GetWidth(holder.bitmap), image.GetHeight(holder.bitmap));
    if (m_pictureTooLarge)
    {
        valid = false;
        KV_Log::Write(TOO_LARGE_TEXT);
    }

    const KV_Project* project = m_issue != nullptr ? m_issue->GetProject() : nullptr;
    if (valid && scaleImage)
    {
        const unsigned long maxWidth = project != nullptr ? project->GetMaxImageWidth() : 1500;
        const unsigned long maxHeight = project != nullptr ? project->GetMaxImageHeight() : 1500;
        // Encoded into the very buffer it was decoded from.
        KV_MemoryFile target(&m_image, m_imageSize);
        ProcessBitmap(holder.bitmap, maxWidth, maxHeight, &io, format, &source, &target);
        // If ProcessBitmap encoded nothing, the target never grew and reports the size it was
        // given, so m_imageSize keeps its value. The image is flagged as changed either way.
        m_imageSize = static_cast<std::uint32_t>(target.GetSize());
        m_imageChanged = true;
        NoteChange();
        m_imageSizeKnown = true;
        // From here any encoded picture is a PNG and the holder has the decoded or scaled bitmap,
        // so the thumbnail step re-encodes only when it has to shrink.
        format = FIF_PNG;
        // Pixels that cannot be decoded make no picture.
        valid = holder.bitmap != nullptr;
    }

    if (valid && makeThumbnail && holder.bitmap != nullptr)
    {
        const unsigned long maxWidth = project != nullptr ? project->GetMaxThumbnailWidth() : 300;
        const unsigned long maxHeight = project != nullptr ? project->GetMaxThumbnailHeight() : 300;
        // With no thumbnail yet this starts from a null block, where realloc in the memory file
        // acts as malloc.
        KV_MemoryFile target(&m_thumbnail, m_thumbnailSize);
        if (ProcessBitmap(holder.bitmap, maxWidth, maxHeight, &io, format, &source, &target))
            m_thumbnailSize = static_cast<std::uint32_t>(target.GetSize());
        else if (m_thumbnailSize == 0)
        {
            // Small enough to be its own thumbnail.
            m_thumbnailSize = m_imageSize.load();
            // With no thumbnail buffer, GetThumbnail falls back to the image bytes, whose size
            // this mirrors.
            FreeBuffer(m_thumbnail);
        }
        m_thumbnailChanged = true;
        NoteChange();
        m_thumbnailSizeKnown = true;
    }

    if (!valid)
    {
        FreeBuffer(m_image);
        FreeBuffer(m_thumbnail);
        m_imageSize = 0;
        m_thumbnailSize = 0;
        return false;
    }
    return true;
}

std::string KV_SnapShot::GetImageFileType(const unsigned char* bytes, unsigned size)
{
    if (bytes == nullptr || size == 0)
        return std::string();
    // The signatures of PNG and JPEG are told apart without the image library,
    // as it tells them: a save that copies its pictures never loads it.
    static const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jpegSignature[] = {0xFF, 0xD8, 0xFF};
    if (size >= sizeof pngSignature && std::memcmp(bytes, pngSignature, sizeof pngSignature) == 0)
        return "png";
    if (size >= sizeof jpegSignature && std::memcmp(bytes, jpegSignature, sizeof jpegSignature) == 0)
        return "jpg";
    // Only read from: the memory file never writes here.
    unsigned char* block = const_cast<unsigned char*>(bytes);
    KV_MemoryFile file(&block, size);
    FreeImageIO io = MemoryFileIO();
    // Anything the signatures above missed is left to the library's sniffing; only PNG and JPEG
    // are named, and every other result gives an empty string.
    switch (KV_ImageFunctions::Get().GetFileTypeFromHandle(&io, static_cast<fi_handle>(&file), 0))
    {
    case FIF_PNG:
        return "png";
    case FIF_JPEG:
        return "jpg";
    default:
        return std::string();
    }
}

// ---------------------------------------------------------------- reading pictures

bool KV_SnapShot::LearnCachedSize(int kind)
{
    // False when local storage is off, the file is absent, or its size does not fit an unsigned.
    unsigned size = 0;
    if (!GetCacheFileSize(kind, size))
        return false;
    // For an archive-backed snapshot one file holds the picture, so asking for either kind fills
    // both sizes; otherwise only the kind asked for.
    if (kind == IMAGE || m_fileBased)
    {
        m_imageSize = size;
        m_imageSizeKnown = true;
    }
    if (kind == THUMBNAIL || m_fileBased)
    {
        m_thumbnailSize = size;
        m_thumbnailSizeKnown = true;
    }
    return true;
}

// The known flag is read without the lock as a fast path. Otherwise the size is learnt from the
// cache file, or, online, a download is tried and whatever size it left is returned. Offline with
// nothing cached the answer is 0 and the size stays unknown, so the next call looks again.
unsigned KV_SnapShot::GetImageSize()
{
    if (m_imageSizeKnown)
        return m_imageSize;
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    if (LearnCachedSize(IMAGE))
        return m_imageSize;
    if (IsOnline())
    {
        DownloadImage();
        return m_imageSize;
    }
    return 0;
}

bool KV_SnapShot::HasImage() { return GetImageSize() != 0; }

// Tries memory, then the cache file, then the server, and copies min(size, capacity) bytes; with a
// capacity of 100 and a 250-byte image only the first 100 arrive.
void KV_SnapShot::GetImage(char* destination, unsigned capacity)
{
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        if (m_image == nullptr)
            CacheRestoreImage();
        if (m_image == nullptr && IsOnline())
            DownloadImage();
        if (m_image == nullptr)
            throw KV_Exception(KV_ErrorCode::NotSet, L"No image content defined", 0);
        const unsigned count = std::min<unsigned>(m_imageSize, capacity);
        if (count != 0)
            std::memcpy(destination, m_image, count);
    }
    ReportAccess();
}

// At each stage it falls back to the image's size, because the image serves as its own thumbnail.
// Only when nothing is found offline is the thumbnail size fixed at 0 and marked known, so later
// calls stop searching until SetImage or SetFileName clears that mark.
unsigned KV_SnapShot::GetThumbnailSize()
{
    if (m_thumbnailSizeKnown)
        return m_thumbnailSize;
    if (m_imageSizeKnown)
        return m_imageSize;
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    if (LearnCachedSize(THUMBNAIL))
        return m_thumbnailSize;
    if (m_imageSizeKnown)
        return m_imageSize;
    if (LearnCachedSize(IMAGE))
        return m_imageSize;
    if (IsOnline())
    {
        DownloadThumbnail();
        return m_thumbnailSize;
    }
    m_thumbnailSize = 0;
    m_thumbnailSizeKnown = true;
    return 0;
}

bool KV_SnapShot::HasThumbnail() { return GetThumbnailSize() != 0 || GetImageSize() != 0; }

void KV_SnapShot::GetThumbnail(char* destination, unsigned capacity)
{
    {
        std::lock_guard<std::recursive_mutex> guard(*m_lock);
        if (m_thumbnail == nullptr)
            CacheRestoreThumbnail();
        // The image is restored only when no thumbnail came from the cache, to serve as the
        // fallback below.
        if (m_thumbnail == nullptr && m_image == nullptr)
            CacheRestoreImage();
        // DownloadThumbnail itself also returns when an image is present.
        if (m_thumbnail == nullptr && IsOnline())
            DownloadThumbnail();
        const unsigned char* bytes = m_thumbnail;
        unsigned size = m_thumbnailSize;
        if (bytes == nullptr)
        {
            // The image serves as its own thumbnail.
            bytes = m_image;
            size = m_imageSize;
        }
        if (bytes == nullptr)
            throw KV_Exception(KV_ErrorCode::NotSet, L"No thumbnail content defined", 0);
        const unsigned count = std::min(size, capacity);
        if (count != 0)
            std::memcpy(destination, bytes, count);
    }
    ReportAccess();
}

// ---------------------------------------------------------------- downloads

void KV_SnapShot::DownloadImage()
{
    // Only a published issue with a server viewpoint can be fetched; this is checked before taking
    // the lock. m_mayDownload goes false once the server answered with nothing or with a too-large
    // picture, so repeated displays do not ask again.
    if (m_issue == nullptr || !m_issue->IsPublished() || !IsOfPublishedViewPoint())
        return;
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    if (m_image != nullptr || !m_mayDownload)
        return;
    const KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        return;
    try
    {
        service->GetSnapShotImage(this);
    }
    catch (const std::exception&)
    {
        // The picture simply stays missing; a later display asks again.
    }
}

void KV_SnapShot::DownloadThumbnail()
{
    if (m_issue == nullptr || !m_issue->IsPublished() || !IsOfPublishedViewPoint())
        return;
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    // An image on hand serves as the thumbnail, so none is fetched.
    if (m_thumbnail != nullptr || m_image != nullptr || !m_mayDownload)
        return;
    const KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        return;
    try
    {
        service->GetSnapShotThumbnail(this);
    }
    catch (const std::exception&)
    {
    }
}

// ---------------------------------------------------------------- thumbnail caching

void KV_SnapShot::CacheThumbnail(KV_TaskPriority priority)
{
    // Keeps at most one thumbnail task per snapshot. Only a smaller priority value replaces an
    // existing task, and only while that task is still waiting; a task that is running is left
    // alone and nothing new is queued.
    KV_Project* project = m_issue != nullptr ? m_issue->GetProject() : nullptr;
    KV_TaskManager* tasks = project != nullptr ? project->GetTaskManager() : nullptr;
    if (tasks == nullptr)
        return;
    if (m_hasThumbnailTask && m_thumbnailTaskPriority <= priority)
        return;
    if (m_hasThumbnailTask)
    {
        // Looked up by id: the task manager may have deleted the task since.
        if (KV_Task* task = tasks->GetTask(m_thumbnailTaskId))
        {
            if (task->GetPriority() <= priority)
                return;
            if (task->GetState() != KV_TaskState::Waiting)
                return;
            tasks->RemoveTask(m_thumbnailTaskId);
        }
    }
    // The task holds this snapshot's pointer; the destructor removes it by this id before the
    // snapshot goes away.
    m_thumbnailTaskId = tasks->AddTask(new KV_TaskCacheSnapShotThumbnail(priority, this), false);
    m_thumbnailTaskPriority = priority;
    m_hasThumbnailTask = true;
}

// Records a task queued elsewhere for this snapshot, so that the destructor and CacheThumbnail
// treat it as this snapshot's own.
void KV_SnapShot::AdoptThumbnailTask(std::uint64_t id, KV_TaskPriority priority)
{
    m_thumbnailTaskId = id;
    m_thumbnailTaskPriority = priority;
    m_hasThumbnailTask = true;
}

// The task's body on the worker thread. It does nothing if the thumbnail file exists, builds the
// thumbnail from the cached image if there is one, and otherwise downloads it.
void KV_SnapShot::ExecuteCacheThumbnail()
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    if (IsThumbnailCached())
        return;
    if (IsImageCached())
        CreateThumbnail();
    else
        DownloadThumbnail();
}

// Needs the edit right. It goes on only when the image is not in memory and can be read from the
// cache file. The change flags are cleared at the end because ProcessImage sets them for a
// thumbnail that only derives from a stored picture.
void KV_SnapShot::CreateThumbnail()
{
    TryOperationAllowed(KV_Operation::SnapShotEdit);
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    if (IsThumbnailCached())
        return;
    if (m_image != nullptr || !CacheRestoreImage())
        return;
    ProcessImage(true, false, true);
    if (m_thumbnail != nullptr)
        WriteCacheFile(THUMBNAIL, m_thumbnail, m_thumbnailSize);
    ResetChangedFlag();
}

// ---------------------------------------------------------------- disk cache

std::string KV_SnapShot::GetCacheFileName(int kind) const
{
    // An unknown kind gives the folder itself. An archive-backed snapshot uses its archive file
    // name for both kinds; otherwise the name is the viewpoint GUID plus the suffix.
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    if (kind != IMAGE && kind != THUMBNAIL)
        return CachePath(std::wstring());
    if (m_fileBased && !m_fileName.empty())
        return CachePath(m_fileName);
    return CachePath(GetViewPointGuid() + SuffixOf(kind));
}

// Fills *bytes with a malloc'd copy of the file, and *bytes must be null on entry so nothing held
// is overwritten. A failed archive extraction, a file that will not open, or an empty file only
// returns false. A size beyond unsigned, a failed allocation or a failed read disables local
// storage for the whole issue.
bool KV_SnapShot::ReadCacheFile(int kind, unsigned char** bytes, unsigned& size)
{
    if (!IsLocalStorageEnabled() || m_issue == nullptr || *bytes != nullptr)
        return false;
    // A picture a load left in its archive is written to its file first; an
    // archive that changed since leaves the picture missing, the rest as it was.
    const std::string path = GetCacheFileName(kind);
    std::string why;
    if (!KV_ArchiveFiles::Shared().Materialise(path, why))
    {
        KV_Log::Write("cannot read the picture \"" + path + "\": " + why);
        return false;
    }
    // The folder may be one the user named (an imported topic): what is there is opened without blocking.
    const KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, path, KV_File::Links::Follow);
    if (!file)
        return false;
    const off_t length = file.Info().st_size;
    // An empty file (an interrupted write) holds no picture.
    if (length == 0)
        return false;
    bool read = static_cast<std::uint64_t>(length) <= std::numeric_limits<unsigned>::max();
    if (read)
    {
        *bytes = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length)));
        // size is set even when the read then fails; callers use it only after a true result.
        size = static_cast<unsigned>(length);
        read = *bytes != nullptr && KV_File::ReadAt(file.Descriptor(), *bytes, static_cast<std::size_t>(length), 0);
    }
    if (!read)
    {
        std::free(*bytes);
        *bytes = nullptr;
        m_issue->DisableLocalStorage();
        return false;
    }
    return true;
}

// Any failure removes the partial file and disables local storage for the issue; the target is
// replaced only by the final rename.
void KV_SnapShot::WriteCacheFile(int kind, const unsigned char* bytes, unsigned size)
{
    if (!IsLocalStorageEnabled() || bytes == nullptr || m_issue == nullptr)
        return;
    // The picture file of a BCF archive is never written over.
    if (IsFileBased())
        return;
    // Written under a name of its own beside the target (owner-only, as the
    // folder is) and moved over it when complete: neither a failed write nor
    // another writer of the same picture meanwhile (a short-lived snapshot of
    // a queued thumbnail and the real one) leaves a broken picture.
    const std::string path = GetCacheFileName(kind);
    // mkostemp replaces the six X's with a unique suffix and creates the file, so two writers
    // never share a partial file.
    std::string partial = path + ".XXXXXX";
    const int descriptor = ::mkostemp(&partial[0], O_CLOEXEC);
    if (descriptor < 0)
    {
        m_issue->DisableLocalStorage();
        return;
    }
    std::FILE* file = ::fdopen(descriptor, "wb");
    bool written = file != nullptr && std::fwrite(bytes, 1, size, file) == size;
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    else
        ::close(descriptor);
    if (written)
        written = std::rename(partial.c_str(), path.c_str()) == 0;
    if (!written)
    {
        ::unlink(partial.c_str());
        m_issue->DisableLocalStorage();
    }
}

// Errors are ignored, since a missing file is the wanted result. An archive's picture file is
// never removed.
void KV_SnapShot::RemoveCacheFile(int kind)
{
    if (!IsLocalStorageEnabled() || IsFileBased())
        return;
    boost::system::error_code error;
    boost::filesystem::remove(boost::filesystem::path(GetCacheFileName(kind)), error);
}

bool KV_SnapShot::GetCacheFileSize(int kind, unsigned& size) const
{
    std::uint64_t bytes = 0;
    // Sizes go through the shared archive file table, the same one ReadCacheFile asks to
    // materialise the file; a size beyond unsigned counts as absent.
    if (!IsLocalStorageEnabled() || !KV_ArchiveFiles::Shared().Size(GetCacheFileName(kind), bytes)
        || bytes > std::numeric_limits<unsigned>::max())
        return false;
    size = static_cast<unsigned>(bytes);
    return true;
}

bool KV_SnapShot::IsCached(int kind) const
{
    if (!IsLocalStorageEnabled())
        return false;
    return KV_ArchiveFiles::Shared().Exists(GetCacheFileName(kind));
}

bool KV_SnapShot::IsImageCached() const { return IsCached(IMAGE); }
bool KV_SnapShot::IsThumbnailCached() const { return IsCached(THUMBNAIL); }

// Moves files named after oldGuid to the names made from the viewpoint's current GUID.
void KV_SnapShot::ActualizeCachedFileNames(const std::wstring& oldGuid)
{
    ActualizeCacheFileName(IMAGE, oldGuid);
    ActualizeCacheFileName(THUMBNAIL, oldGuid);
}

void KV_SnapShot::ActualizeCacheFileName(int kind, const std::wstring& oldGuid)
{
    if (m_issue == nullptr || (kind != IMAGE && kind != THUMBNAIL))
        return;
    // Both names are made of GUIDs, never of a file name from an archive.
    const std::wstring oldName = oldGuid + SuffixOf(kind);
    const std::wstring newName = GetViewPointGuid() + SuffixOf(kind);
    // The same name means nothing to move; a GUID that would make a path-like name is refused.
    if (!IsBareFileName(oldName) || !IsBareFileName(newName) || oldName == newName)
        return;
    const boost::filesystem::path from(CachePath(oldName));
    boost::system::error_code error;
    if (!boost::filesystem::exists(from, error) || error)
        return;
    // A failed rename is ignored, and the picture then stays under its old name.
    boost::filesystem::rename(from, boost::filesystem::path(CachePath(newName)), error);
}

// Restores into m_image only while it is null; see ReadCacheFile.
bool KV_SnapShot::CacheRestoreImage()
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    unsigned size = 0;
    if (!ReadCacheFile(IMAGE, &m_image, size))
        return false;
    m_imageSize = size;
    m_imageSizeKnown = true;
    return true;
}

bool KV_SnapShot::CacheRestoreThumbnail()
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    unsigned size = 0;
    if (!ReadCacheFile(THUMBNAIL, &m_thumbnail, size))
        return false;
    m_thumbnailSize = size;
    m_thumbnailSizeKnown = true;
    return true;
}

void KV_SnapShot::CacheStoreImage()
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    WriteCacheFile(IMAGE, m_image, m_imageSize);
}

void KV_SnapShot::CacheStoreThumbnail()
{
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    WriteCacheFile(THUMBNAIL, m_thumbnail, m_thumbnailSize);
}

// Answers whether the size is known, learning it from the cache file if needed; unlike
// GetImageSize it never downloads.
bool KV_SnapShot::GetCachedImageSize()
{
    if (m_imageSizeKnown)
        return true;
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    return LearnCachedSize(IMAGE);
}

bool KV_SnapShot::GetCachedThumbnailSize()
{
    if (m_thumbnailSizeKnown)
        return true;
    std::lock_guard<std::recursive_mutex> guard(*m_lock);
    return LearnCachedSize(THUMBNAIL);
}

// ---------------------------------------------------------------- change tracking and rights

bool KV_SnapShot::HasChanges() const { return KV_ControllableData::HasChanges() || m_imageChanged || m_thumbnailChanged; }

// Clears the picture flags that ProcessImage sets, together with the base class flags.
void KV_SnapShot::ResetChangedFlag()
{
    KV_ControllableData::ResetChangedFlag();
    m_imageChanged = false;
    m_thumbnailChanged = false;
}

bool KV_SnapShot::HasUpdates() const { return KV_ControllableData::HasUpdates(); }

void KV_SnapShot::ResetUpdatedFlag() { KV_ControllableData::ResetUpdatedFlag(); }

// Two refusals: a missing right, or, even with the right, a publish of the issue in progress.
void KV_SnapShot::TryOperationAllowed(KV_Operation operation) const
{
    if (!IsOperationAllowed(operation, nullptr))
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
    if (m_issue != nullptr && m_issue->IsPublishActive())
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_PublishActive, 0);
}

} // namespace Korvalith_internal
