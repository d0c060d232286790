#include "KV_ViewPoint.h"

namespace Korvalith_internal {

void KV_ViewPoint::MergeBasicBcfData(char*, bool) {}
void KV_ViewPoint::MergeOrthogonalCamera(const WValue&, bool) {}
void KV_ViewPoint::MergePerspectiveCamera(const WValue&, bool) {}
void KV_ViewPoint::Merge2DCamera(const WValue&, bool) {}
void KV_ViewPoint::MergeIssueLocation(const WValue&, bool) {}
void KV_ViewPoint::MergeLines(const WValue&, bool) {}
void KV_ViewPoint::MergeClippingPlanes(const WValue&, bool) {}
void KV_ViewPoint::MergeAnnotations(const WValue&, bool) {}
void KV_ViewPoint::MergeDimensions(const WValue&, bool) {}
void KV_ViewPoint::TryMergeOrthogonalCamera(const WValue&, bool) {}
void KV_ViewPoint::TryMergePerspectiveCamera(const WValue&, bool) {}
void KV_ViewPoint::TryMerge2DCamera(const WValue&, bool) {}
void KV_ViewPoint::TryMergeLines(const WValue&, bool) {}
void KV_ViewPoint::TryMergeClippingPlanes(const WValue&, bool) {}
void KV_ViewPoint::TryMergeAnnotations(const WValue&, bool) {}
void KV_ViewPoint::TryMergeDimensions(const WValue&, bool) {}
void KV_ViewPoint::MergeVisibility(const WValue&) {}
void KV_ViewPoint::MergeSelected(const WValue&) {}
void KV_ViewPoint::MergeColored(const WValue&) {}
void KV_ViewPoint::MergeVisibility(char*, bool) {}
void KV_ViewPoint::MergeSelected(char*, bool) {}
void KV_ViewPoint::MergeColored(char*, bool) {}
void KV_ViewPoint::MergeBitmap(unsigned char*, unsigned) {}

} // namespace Korvalith_internal
