#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "KV_ControllableData.h"
#include "KV_Task.h"

namespace Korvalith_internal {

class KV_Issue;
class KV_MemoryFile;
class KV_ViewPoint;

// The picture of one viewpoint: the full image and a small thumbnail, both PNG
// bytes from the C heap, backed by a cache folder per issue (the issue's local
// storage) and, online, downloaded from the server on first demand.
//
// Every picture that comes in is decoded, scaled down to the project's maximum
// and stored as PNG (a PNG within the maximum is kept byte for byte); a
// thumbnail is derived from it unless the image is small enough to serve as
// its own thumbnail. A file-based snapshot is a picture file of an unpacked BCF
// topic folder, which is image and thumbnail at once.
//
// A recursive lock guards the buffers, sizes and flags: a download started
// under the lock calls back MergeImage or MergeThumbnail on the same thread.
// Known sizes are read without it. The issue creates and deletes snapshots.
class KV_SnapShot : public KV_ControllableData
{
public:
    // Cache file kinds.
    static constexpr int IMAGE = 0;
    static constexpr int THUMBNAIL = 1;

    KV_SnapShot(KV_Issue* issue, KV_ViewPoint* viewPoint);
    // The snapshot of a server viewpoint the issue knows only by its GUID: it
    // fills that viewpoint's cache files without the viewpoint being built.
    // mayEdit stands for the viewpoint's edit right (operation 400 then).
    KV_SnapShot(KV_Issue* issue, const std::wstring& viewPointGuid, bool mayEdit);
    // Removes a queued thumbnail task (waiting for a running one), leaves the
    // project manager's list of loaded snapshots and frees the pictures.
    ~KV_SnapShot() override;

    KV_SnapShot(const KV_SnapShot&) = delete;
    KV_SnapShot& operator=(const KV_SnapShot&) = delete;

    // Creates the lock and fills the rights set: -2, and 400 when the viewpoint
    // allows 300 at this moment.
    void Initialize();
    // Frees both buffers and sets both sizes to 0; flags stay.
    void ClearData();
    // Frees both buffers (sizes and flags stay) unless another thread holds the
    // lock; false then. Used by the project manager's memory limit.
    bool Unload();
    // The picture travels inside its viewpoint's document: nothing to do.
    void Publish();

    // --- setting pictures
    // A local picture (the caller keeps its buffer): checks operation 400,
    // normalises, caches and has the issue choose its default viewpoint again.
    // Code InvalidImageType for content that is no picture; both buffers are then empty.
    void SetImage(const unsigned char* bytes, unsigned size);
    void SetImage(char* bytes, unsigned size);
    void SetImageInternal(const unsigned char* bytes, unsigned size);
    // The server's picture (null bytes: the server has none, never ask again).
    // Taken only when none is held; never counts as a local change.
    void MergeImage(const unsigned char* bytes, unsigned long size);
    void MergeThumbnail(const unsigned char* bytes, unsigned long size);
    // The picture file of a BCF topic folder. Only a bare file name is taken
    // (code InvalidGuid otherwise): the file must lie in the topic folder itself.
    void SetFileName(const std::wstring& name);
    std::wstring GetFileName() const;
    bool IsFileBased() const;
    // The file a file-based snapshot's picture is read from, where the issue's
    // local storage lets it be read; empty otherwise. The disk is not asked.
    std::string GetPictureFile() const;

    // --- reading pictures (restored from the cache, or downloaded online)
    unsigned GetImageSize();
    bool HasImage();
    // Copies min(size, capacity) bytes; code NotSet "No image content defined".
    void GetImage(char* destination, unsigned capacity);
    // The image size when the image serves as thumbnail.
    unsigned GetThumbnailSize();
    bool HasThumbnail();
    // The image bytes when there is no thumbnail of its own; code NotSet "No
    // thumbnail content defined" without either.
    void GetThumbnail(char* destination, unsigned capacity);
    // "png", "jpg", or empty for any other content.
    static std::string GetImageFileType(const unsigned char* bytes, unsigned size);
    // Null for a snapshot of a viewpoint known only by its GUID.
    KV_ViewPoint* GetViewPoint() const;
    // Empty without a viewpoint.
    std::wstring GetViewPointGuid() const;
    KV_Issue* GetIssue() const;

    // --- downloads (published viewpoints of published issues, online)
    // Failures are swallowed: the picture stays missing.
    void DownloadImage();
    void DownloadThumbnail();

    // --- thumbnail caching on the project's worker thread
    // Keeps at most one task per snapshot: an existing task with a priority
    // value not greater than the requested one, or one already running or
    // done, stays; a waiting one of lower urgency is replaced.
    void CacheThumbnail(KV_TaskPriority priority);
    // Takes over a queued thumbnail task of that id and priority as its own.
    void AdoptThumbnailTask(std::uint64_t id, KV_TaskPriority priority);
    void ExecuteCacheThumbnail();
    // Checks operation 400; makes the thumbnail from the cached image.
    void CreateThumbnail();

    // --- disk cache (kind IMAGE or THUMBNAIL); names "<viewpoint GUID>i.png"
    // and "...t.png" in the issue's local storage folder, or a file-based
    // snapshot's own file. Nothing is read or written without local storage.
    std::string GetCacheFileName(int kind) const;
    // Only into a null *bytes. A failed read disables the issue's local storage.
    bool ReadCacheFile(int kind, unsigned char** bytes, unsigned& size);
    // A failed write disables the issue's local storage. A file-based
    // snapshot's own file is never written.
    void WriteCacheFile(int kind, const unsigned char* bytes, unsigned size);
    bool GetCacheFileSize(int kind, unsigned& size) const;
    bool IsCached(int kind) const;
    bool IsImageCached() const;
    bool IsThumbnailCached() const;
    // Renames the cache files of the old viewpoint GUID to the current one;
    // errors are ignored.
    void ActualizeCachedFileNames(const std::wstring& oldGuid);
    void ActualizeCacheFileName(int kind, const std::wstring& oldGuid);
    bool CacheRestoreImage();
    bool CacheRestoreThumbnail();
    void CacheStoreImage();
    void CacheStoreThumbnail();
    bool GetCachedImageSize();
    bool GetCachedThumbnailSize();

    // --- change tracking and rights
    bool HasChanges() const override;
    void ResetChangedFlag() override;
    bool HasUpdates() const override;
    void ResetUpdatedFlag() override;
    // Code OperationDenied when the operation is not in the snapshot's set, or while the
    // issue is being published.
    void TryOperationAllowed(KV_Operation operation) const override;

protected:
    // Decodes the image (or the thumbnail), scales the image to the project's
    // maximum and derives a thumbnail, as asked. False for content the image
    // library cannot read or a picture above MAX_PICTURE_PIXELS (known from
    // its header, before any pixel is decoded; m_pictureTooLarge says which):
    // both buffers are then freed.
    bool ProcessImage(bool fromImage, bool scaleImage, bool makeThumbnail);
    // The bytes came into memory: tell the project manager (outside the lock).
    void ReportAccess();
    bool IsLocalStorageEnabled() const;
    bool IsOnline() const;
    // Whether the server has the viewpoint, so that its pictures may be downloaded.
    bool IsOfPublishedViewPoint() const;
    // The cache folder joined with a name, as a narrow path.
    std::string CachePath(const std::wstring& name) const;
    void RemoveCacheFile(int kind);
    // The cache file's size when it exists; for a file-based snapshot it is
    // both sizes.
    bool LearnCachedSize(int kind);
    static void FreeBuffer(unsigned char*& buffer);

    KV_ViewPoint* m_viewPoint;
    std::wstring m_viewPointGuid; // of a viewpoint known only by its GUID (m_viewPoint null)
    unsigned char* m_image = nullptr;
    // The change marks are polled by the viewpoint without the lock.
    std::atomic<bool> m_imageChanged{false};
    unsigned char* m_thumbnail = nullptr;
    std::atomic<bool> m_thumbnailChanged{false};
    KV_Issue* m_issue;
    // Sizes and known flags are read without the lock, hence atomic.
    std::atomic<std::uint32_t> m_imageSize{0};
    std::atomic<bool> m_imageSizeKnown{false};
    std::atomic<std::uint32_t> m_thumbnailSize{0};
    std::atomic<bool> m_thumbnailSizeKnown{false};
    std::wstring m_fileName;
    bool m_fileBased = false;
    std::unique_ptr<std::recursive_mutex> m_lock;
    bool m_mayDownload = true;
    // The last ProcessImage refused the picture for its pixel count.
    bool m_pictureTooLarge = false;
    // The last thumbnail task, by id: the task manager owns and may delete it.
    bool m_hasThumbnailTask = false;
    std::uint64_t m_thumbnailTaskId = 0;
    // The priority that task was queued with: a request it already covers
    // needs no look-up in the queue (a server refresh asks once per topic).
    KV_TaskPriority m_thumbnailTaskPriority = 0;
};

} // namespace Korvalith_internal

// Image library glue over KV_MemoryFile, visible where FreeImage.h was
// included first (the snapshot code and its tests).
#ifdef FREEIMAGE_H
namespace Korvalith_internal {

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin);
long DLL_CALLCONV TellProc(fi_handle handle);
// The stream callbacks above in one table.
FreeImageIO MemoryFileIO();

// Fits the bitmap into maxWidth x maxHeight (width first, then height,
// rounded, aspect kept) and encodes it as PNG into target when it was scaled
// or is no PNG. A bitmap loaded without pixels is loaded in full from source
// first; a scaled bitmap replaces the one given. True when PNG bytes were
// written.
bool ProcessBitmap(FIBITMAP*& bitmap, unsigned long maxWidth, unsigned long maxHeight, FreeImageIO* io,
                   FREE_IMAGE_FORMAT format, KV_MemoryFile* source, KV_MemoryFile* target);
// The fit of ProcessBitmap; true when scaling is needed.
bool DetermineRescale(FIBITMAP* bitmap, unsigned long maxWidth, unsigned long maxHeight, unsigned long& width,
                      unsigned long& height);
// Catmull-Rom resampling; null for a null bitmap.
FIBITMAP* RescaleBitmap(FIBITMAP* bitmap, unsigned long width, unsigned long height);

} // namespace Korvalith_internal
#endif
