/*
 * Holds the JSON member names used to write and read topics, comments, viewpoints and their parts,
 * as namespace-scope inline constants, so each name is one object shared by every file that
 * includes the header. The groups follow the JSON object a name belongs to, from topics and
 * comments down to points, components, annotations and dimensions. After them come the
 * sync-object, property-list, custom-field and authorisation members, which this header gives only
 * in wide form. Several groups reuse the same text, so a member's meaning comes from the object it
 * sits in, not from the constant chosen.
 */
#pragma once

#include <string>

namespace Korvalith_internal {

// Member names of the BCF REST API's topic, comment and viewpoint JSON. The
// narrow form (N_) names members of UTF-8 documents, above all request
// bodies; the wide form (W_) names members of the wide documents answers are
// parsed into. Both forms of one name carry the same text, and the text is
// what goes on the wire even where the name says otherwise.

// Shared.
inline const std::string N_BCFAPI_GUID = "guid";
// Same text as W_BCFAPI_SYNCOBJECTBASE_GUID, so the shared and sync-object constants name one
// member and choosing between them changes nothing.
inline const std::wstring W_BCFAPI_GUID = L"guid";
// This header gives only a narrow form, so reading this member from a wide document needs a wide
// copy of the text.
inline const std::string N_CLIENT_TOKEN = "client_token";

// Topic.
inline const std::string N_BCFAPI_ISSUE_APPROVALS = "approvals";
inline const std::wstring W_BCFAPI_ISSUE_APPROVALS = L"approvals";
inline const std::string N_BCFAPI_ISSUE_APPROVALS_USER = "user";
inline const std::wstring W_BCFAPI_ISSUE_APPROVALS_USER = L"user";
inline const std::string N_BCFAPI_ISSUE_APPROVALS_APPROVED = "approved";
inline const std::wstring W_BCFAPI_ISSUE_APPROVALS_APPROVED = L"approved";
// Carries "approved", exactly the text of N_BCFAPI_ISSUE_APPROVALS_APPROVED above. The two
// constants are interchangeable, and only the object a member is read from or written into tells
// them apart.
inline const std::string N_BCFAPI_ISSUE_APPROVAL_STATUS = "approved";
inline const std::wstring W_BCFAPI_ISSUE_APPROVAL_STATUS = L"approved";
inline const std::string N_BCFAPI_ISSUE_AREA = "area";
inline const std::wstring W_BCFAPI_ISSUE_AREA = L"area";
inline const std::string N_BCFAPI_ISSUE_ASSIGNED_TO = "assigned_to";
inline const std::wstring W_BCFAPI_ISSUE_ASSIGNED_TO = L"assigned_to";
inline const std::string N_BCFAPI_ISSUE_BIM_SNIPPET = "bim_snippet";
inline const std::wstring W_BCFAPI_ISSUE_BIM_SNIPPET = L"bim_snippet";
// client_id, client_issue_id and client_issue_ids are three distinct members. The last two differ
// only by the trailing s, so swapping those constants addresses a different member.
inline const std::string N_BCFAPI_ISSUE_CLIENT_ID = "client_id";
inline const std::wstring W_BCFAPI_ISSUE_CLIENT_ID = L"client_id";
inline const std::string N_BCFAPI_ISSUE_CLIENT_ISSUE_ID = "client_issue_id";
inline const std::wstring W_BCFAPI_ISSUE_CLIENT_ISSUE_ID = L"client_issue_id";
inline const std::string N_BCFAPI_ISSUE_CLIENT_ISSUE_IDS = "client_issue_ids";
inline const std::wstring W_BCFAPI_ISSUE_CLIENT_ISSUE_IDS = L"client_issue_ids";
inline const std::string N_BCFAPI_ISSUE_CREATION_AUTHOR = "creation_author";
inline const std::wstring W_BCFAPI_ISSUE_CREATION_AUTHOR = L"creation_author";
inline const std::string N_BCFAPI_ISSUE_CREATION_DATE = "creation_date";
inline const std::wstring W_BCFAPI_ISSUE_CREATION_DATE = L"creation_date";
// The text is "customfields" with no underscore, unlike the snake_case of the other multiword
// members here.
inline const std::string N_BCFAPI_ISSUE_CUSTOM_FIELDS = "customfields";
inline const std::wstring W_BCFAPI_ISSUE_CUSTOM_FIELDS = L"customfields";
inline const std::string N_BCFAPI_ISSUE_DEFAULT_VIEWPOINT_GUID = "default_viewpoint_guid";
inline const std::wstring W_BCFAPI_ISSUE_DEFAULT_VIEWPOINT_GUID = L"default_viewpoint_guid";
inline const std::string N_BCFAPI_ISSUE_DESCRIPTION = "description";
inline const std::wstring W_BCFAPI_ISSUE_DESCRIPTION = L"description";
inline const std::string N_BCFAPI_ISSUE_DUE_DATE = "due_date";
inline const std::wstring W_BCFAPI_ISSUE_DUE_DATE = L"due_date";
// The name spells EXTENTED while the text is "extended_data". That is the same text as the
// comment, viewpoint, annotation and dimension EXTENDED_DATA constants.
inline const std::string N_BCFAPI_ISSUE_EXTENTED_DATA = "extended_data";
inline const std::wstring W_BCFAPI_ISSUE_EXTENTED_DATA = L"extended_data";
inline const std::string N_BCFAPI_ISSUE_FAVORITES_SETS = "favorites";
inline const std::wstring W_BCFAPI_ISSUE_FAVORITES_SETS = L"favorites";
// Shares "index" with the viewpoint INDEX pair, so a topic index and a viewpoint index differ only
// by the object they sit in.
inline const std::string N_BCFAPI_ISSUE_INDEX = "index";
inline const std::wstring W_BCFAPI_ISSUE_INDEX = L"index";
inline const std::string N_BCFAPI_ISSUE_LABELS = "labels";
inline const std::wstring W_BCFAPI_ISSUE_LABELS = L"labels";
// Only a narrow form of "approvers" is given here, so no wide constant exists for reading it back
// from a parsed answer.
inline const std::string N_BCFAPI_ISSUE_APPROVERS = "approvers";
// Same text as the viewpoint's ISSUE_LOCATION pair.
inline const std::string N_BCFAPI_ISSUE_ISSUE_LOCATION = "issue_location";
inline const std::wstring W_BCFAPI_ISSUE_ISSUE_LOCATION = L"issue_location";
inline const std::string N_BCFAPI_ISSUE_MODIFIED_AUTHOR = "modified_author";
inline const std::wstring W_BCFAPI_ISSUE_MODIFIED_AUTHOR = L"modified_author";
inline const std::string N_BCFAPI_ISSUE_MODIFIED_DATE = "modified_date";
inline const std::wstring W_BCFAPI_ISSUE_MODIFIED_DATE = L"modified_date";
// comments_modified_date is a separate member from modified_date above; the two texts differ by
// the comments_ prefix.
inline const std::string N_BCFAPI_ISSUE_COMMENTS_MODIFIED_DATE = "comments_modified_date";
inline const std::wstring W_BCFAPI_ISSUE_COMMENTS_MODIFIED_DATE = L"comments_modified_date";
inline const std::string N_BCFAPI_ISSUE_PRIORITY = "priority";
inline const std::wstring W_BCFAPI_ISSUE_PRIORITY = L"priority";
inline const std::string N_BCFAPI_ISSUE_REFERENCE_LINKS = "reference_links";
inline const std::wstring W_BCFAPI_ISSUE_REFERENCE_LINKS = L"reference_links";
inline const std::string N_BCFAPI_ISSUE_RETRIEVED_ON = "retrieved_on";
inline const std::wstring W_BCFAPI_ISSUE_RETRIEVED_ON = L"retrieved_on";
// The status and type texts carry a topic_ prefix while the constants say ISSUE.
inline const std::string N_BCFAPI_ISSUE_STATUS = "topic_status";
inline const std::wstring W_BCFAPI_ISSUE_STATUS = L"topic_status";
inline const std::string N_BCFAPI_ISSUE_TITLE = "title";
inline const std::wstring W_BCFAPI_ISSUE_TITLE = L"title";
inline const std::string N_BCFAPI_ISSUE_TYPE = "topic_type";
inline const std::wstring W_BCFAPI_ISSUE_TYPE = L"topic_type";
inline const std::string N_BCFAPI_ISSUE_STAGE = "stage";
inline const std::wstring W_BCFAPI_ISSUE_STAGE = L"stage";
// Same text as the COMPONENTS_VISIBILITY pair; a topic member and a components member of this name
// differ only by their parent object.
inline const std::string N_BCFAPI_ISSUE_VISIBILITY = "visibility";
inline const std::wstring W_BCFAPI_ISSUE_VISIBILITY = L"visibility";
// Only a wide form is given for the topic's authorization member, unlike the comment's pair below.
// Its text also equals W_BCFAPI_SYNCOBJECTBASE_AUTHORIZATION.
inline const std::wstring W_BCFAPI_ISSUE_AUTHORIZATION = L"authorization";

// Comment.
inline const std::string N_BCFAPI_COMMENT_AUTHORIZATION = "authorization";
inline const std::wstring W_BCFAPI_COMMENT_AUTHORIZATION = L"authorization";
inline const std::string N_BCFAPI_COMMENT_COMMENT = "comment";
inline const std::wstring W_BCFAPI_COMMENT_COMMENT = L"comment";
// Comment authors and dates use the short texts "author" and "date", not creation_author and
// creation_date as topics do. The topic constants therefore do not name these members of a
// comment.
inline const std::string N_BCFAPI_COMMENT_CREATION_AUTHOR = "author";
inline const std::wstring W_BCFAPI_COMMENT_CREATION_AUTHOR = L"author";
inline const std::string N_BCFAPI_COMMENT_CREATION_DATE = "date";
inline const std::wstring W_BCFAPI_COMMENT_CREATION_DATE = L"date";
inline const std::string N_BCFAPI_COMMENT_EXTENDED_DATA = "extended_data";
inline const std::wstring W_BCFAPI_COMMENT_EXTENDED_DATA = L"extended_data";
inline const std::string N_BCFAPI_COMMENT_MODIFIED_AUTHOR = "modified_author";
inline const std::wstring W_BCFAPI_COMMENT_MODIFIED_AUTHOR = L"modified_author";
inline const std::string N_BCFAPI_COMMENT_MODIFIED_DATE = "modified_date";
inline const std::wstring W_BCFAPI_COMMENT_MODIFIED_DATE = L"modified_date";
inline const std::string N_BCFAPI_COMMENT_VIEWPOINT_GUID = "viewpoint_guid";
inline const std::wstring W_BCFAPI_COMMENT_VIEWPOINT_GUID = L"viewpoint_guid";
// The text is "reply_to_comment_guid", a different member from viewpoint_guid just above.
inline const std::string N_BCFAPI_COMMENT_REPLY_TO_VIEWPOINT_GUID = "reply_to_comment_guid";
inline const std::wstring W_BCFAPI_COMMENT_REPLY_TO_VIEWPOINT_GUID = L"reply_to_comment_guid";
// retrieved_on is the same text as the topic, sync-object base and property-list data RETRIEVED_ON
// constants.
inline const std::string N_BCFAPI_COMMENT_ISSUE_RETRIEVED_ON = "retrieved_on";
inline const std::wstring W_BCFAPI_COMMENT_ISSUE_RETRIEVED_ON = L"retrieved_on";

// Conflict count.
inline const std::wstring W_BCFAPI_CONFLICTS_COUNT_REPORTED = L"reported";
inline const std::wstring W_BCFAPI_CONFLICTS_COUNT_RESOLVED = L"resolved";

// Viewpoint.
inline const std::string N_BCFAPI_VIEWPOINT_INDEX = "index";
inline const std::wstring W_BCFAPI_VIEWPOINT_INDEX = L"index";
// These are three separate camera members. "2d_camera" begins with a digit but is an ordinary
// member name held as a string like the others.
inline const std::string N_BCFAPI_VIEWPOINT_ORTHOGONAL_CAMERA = "orthogonal_camera";
inline const std::wstring W_BCFAPI_VIEWPOINT_ORTHOGONAL_CAMERA = L"orthogonal_camera";
inline const std::string N_BCFAPI_VIEWPOINT_PERSPECTIVE_CAMERA = "perspective_camera";
inline const std::wstring W_BCFAPI_VIEWPOINT_PERSPECTIVE_CAMERA = L"perspective_camera";
inline const std::string N_BCFAPI_VIEWPOINT_2D_CAMERA = "2d_camera";
inline const std::wstring W_BCFAPI_VIEWPOINT_2D_CAMERA = L"2d_camera";
inline const std::string N_BCFAPI_VIEWPOINT_CAMERA_VIEW_POINT = "camera_view_point";
inline const std::wstring W_BCFAPI_VIEWPOINT_CAMERA_VIEW_POINT = L"camera_view_point";
inline const std::string N_BCFAPI_VIEWPOINT_CAMERA_DIRECTION = "camera_direction";
inline const std::wstring W_BCFAPI_VIEWPOINT_CAMERA_DIRECTION = L"camera_direction";
inline const std::string N_BCFAPI_VIEWPOINT_CAMERA_UP_VECTOR = "camera_up_vector";
inline const std::wstring W_BCFAPI_VIEWPOINT_CAMERA_UP_VECTOR = L"camera_up_vector";
inline const std::string N_BCFAPI_VIEWPOINT_CAMERA_VIEW_TO_WORLD_SCALE = "view_to_world_scale";
inline const std::wstring W_BCFAPI_VIEWPOINT_CAMERA_VIEW_TO_WORLD_SCALE = L"view_to_world_scale";
inline const std::string N_BCFAPI_VIEWPOINT_CAMERA_FIELD_OF_VIEW = "field_of_view";
inline const std::wstring W_BCFAPI_VIEWPOINT_CAMERA_FIELD_OF_VIEW = L"field_of_view";
inline const std::string N_BCFAPI_VIEWPOINT_LINES = "lines";
inline const std::wstring W_BCFAPI_VIEWPOINT_LINES = L"lines";
inline const std::string N_BCFAPI_VIEWPOINT_LINE_START_POINT = "start_point";
inline const std::wstring W_BCFAPI_VIEWPOINT_LINE_START_POINT = L"start_point";
inline const std::string N_BCFAPI_VIEWPOINT_LINE_END_POINT = "end_point";
inline const std::wstring W_BCFAPI_VIEWPOINT_LINE_END_POINT = L"end_point";
inline const std::string N_BCFAPI_VIEWPOINT_CLIPPING_PLANES = "clipping_planes";
inline const std::wstring W_BCFAPI_VIEWPOINT_CLIPPING_PLANES = L"clipping_planes";
inline const std::string N_BCFAPI_VIEWPOINT_BITMAPS = "bitmaps";
inline const std::wstring W_BCFAPI_VIEWPOINT_BITMAPS = L"bitmaps";
inline const std::string N_BCFAPI_VIEWPOINT_SNAPSHOT = "snapshot";
inline const std::wstring W_BCFAPI_VIEWPOINT_SNAPSHOT = L"snapshot";
inline const std::string N_BCFAPI_VIEWPOINT_SNAPSHOT_TYPE = "snapshot_type";
inline const std::wstring W_BCFAPI_VIEWPOINT_SNAPSHOT_TYPE = L"snapshot_type";
inline const std::string N_BCFAPI_VIEWPOINT_SNAPSHOT_DATA = "snapshot_data";
inline const std::wstring W_BCFAPI_VIEWPOINT_SNAPSHOT_DATA = L"snapshot_data";
// The viewpoint's components text equals N_BCFAPI_COMPONENTS in the components group, so those
// pairs are interchangeable; component_count is a separate member.
inline const std::string N_BCFAPI_VIEWPOINT_COMPONENTS = "components";
inline const std::wstring W_BCFAPI_VIEWPOINT_COMPONENTS = L"components";
inline const std::string N_BCFAPI_VIEWPOINT_COMPONENT_COUNT = "component_count";
inline const std::wstring W_BCFAPI_VIEWPOINT_COMPONENT_COUNT = L"component_count";
inline const std::string N_BCFAPI_VIEWPOINT_EXTENDED_DATA = "extended_data";
inline const std::wstring W_BCFAPI_VIEWPOINT_EXTENDED_DATA = L"extended_data";
inline const std::string N_BCFAPI_VIEWPOINT_ISSUE_LOCATION = "issue_location";
inline const std::wstring W_BCFAPI_VIEWPOINT_ISSUE_LOCATION = L"issue_location";
inline const std::string N_BCFAPI_VIEWPOINT_ANNOTATIONS = "annotations";
inline const std::wstring W_BCFAPI_VIEWPOINT_ANNOTATIONS = L"annotations";
inline const std::string N_BCFAPI_VIEWPOINT_DIMENSIONS = "dimensions";
inline const std::wstring W_BCFAPI_VIEWPOINT_DIMENSIONS = L"dimensions";
// Every drawing-viewport text starts with viewport_; ID1 and ID2 differ only by their last digit.
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_CLIENT = "viewport_client";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_CLIENT = L"viewport_client";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_NAME = "viewport_view_name";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_NAME = L"viewport_view_name";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_TYPE = "viewport_view_type";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_TYPE = L"viewport_view_type";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_STORY = "viewport_view_story";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_STORY = L"viewport_view_story";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_ID1 = "viewport_view_id1";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_ID1 = L"viewport_view_id1";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_ID2 = "viewport_view_id2";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_ID2 = L"viewport_view_id2";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_LEFT_TOP = "viewport_view_left_top";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_LEFT_TOP = L"viewport_view_left_top";
inline const std::string N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_RIGHT_BOTTOM = "viewport_view_right_bottom";
inline const std::wstring W_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_RIGHT_BOTTOM = L"viewport_view_right_bottom";

// Point.
inline const std::string N_BCFAPI_POINT_X = "x";
inline const std::wstring W_BCFAPI_POINT_X = L"x";
inline const std::string N_BCFAPI_POINT_Y = "y";
inline const std::wstring W_BCFAPI_POINT_Y = L"y";
inline const std::string N_BCFAPI_POINT_Z = "z";
inline const std::wstring W_BCFAPI_POINT_Z = L"z";

// Components.
inline const std::string N_BCFAPI_COMPONENTS = "components";
inline const std::wstring W_BCFAPI_COMPONENTS = L"components";
inline const std::string N_BCFAPI_COMPONENTS_SELECTION = "selection";
inline const std::wstring W_BCFAPI_COMPONENTS_SELECTION = L"selection";
inline const std::string N_BCFAPI_COMPONENTS_COLORING = "coloring";
inline const std::wstring W_BCFAPI_COMPONENTS_COLORING = L"coloring";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY = "visibility";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY = L"visibility";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY_EXCEPTIONS = "exceptions";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY_EXCEPTIONS = L"exceptions";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY_DEFAULT = "default_visibility";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY_DEFAULT = L"default_visibility";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY_VIEW_SETUP_HINTS = "view_setup_hints";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY_VIEW_SETUP_HINTS = L"view_setup_hints";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY_SPACES_VISIBLE = "spaces_visible";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY_SPACES_VISIBLE = L"spaces_visible";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY_SPACE_BOUNDARIES_VISIBLE = "space_boundaries_visible";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY_SPACE_BOUNDARIES_VISIBLE = L"space_boundaries_visible";
inline const std::string N_BCFAPI_COMPONENTS_VISIBILITY_OPENINGS_VISIBLE = "openings_visible";
inline const std::wstring W_BCFAPI_COMPONENTS_VISIBILITY_OPENINGS_VISIBLE = L"openings_visible";
// Same text "color" as the annotation and dimension COLOR pairs.
inline const std::string N_BCFAPI_COMPONENTS_COLOR = "color";
inline const std::wstring W_BCFAPI_COMPONENTS_COLOR = L"color";

// Component.
inline const std::string N_BCFAPI_COMPONENT_IFC_GUID = "ifc_guid";
inline const std::wstring W_BCFAPI_COMPONENT_IFC_GUID = L"ifc_guid";
inline const std::string N_BCFAPI_COMPONENT_ORIGINATING_SYSTEM = "originating_system";
inline const std::wstring W_BCFAPI_COMPONENT_ORIGINATING_SYSTEM = L"originating_system";
inline const std::string N_BCFAPI_COMPONENT_AUTHORING_TOOL_ID = "authoring_tool_id";
inline const std::wstring W_BCFAPI_COMPONENT_AUTHORING_TOOL_ID = L"authoring_tool_id";

// Clipping plane.
inline const std::string N_BCFAPI_CLIPPING_PLANE_LOCATION = "location";
inline const std::wstring W_BCFAPI_CLIPPING_PLANE_LOCATION = L"location";
inline const std::string N_BCFAPI_CLIPPING_PLANE_DIRECTION = "direction";
inline const std::wstring W_BCFAPI_CLIPPING_PLANE_DIRECTION = L"direction";

// Annotation.
inline const std::string N_BCFAPI_ANNOTATION_ORIGIN = "origin";
inline const std::wstring W_BCFAPI_ANNOTATION_ORIGIN = L"origin";
inline const std::string N_BCFAPI_ANNOTATION_NORMAL = "normal";
inline const std::wstring W_BCFAPI_ANNOTATION_NORMAL = L"normal";
inline const std::string N_BCFAPI_ANNOTATION_HEIGHT_POINT = "height_point";
inline const std::wstring W_BCFAPI_ANNOTATION_HEIGHT_POINT = L"height_point";
inline const std::string N_BCFAPI_ANNOTATION_WIDTH_POINT = "width_point";
inline const std::wstring W_BCFAPI_ANNOTATION_WIDTH_POINT = L"width_point";
// The text "type" is also carried by W_BCFAPI_SYNCHRONIZATIONOBJECT_TYPE and
// W_BCFAPI_IFCPROPERTYLIST_TYPE, so the kind of object holding the member decides its meaning.
inline const std::string N_BCFAPI_ANNOTATION_TYPE = "type";
inline const std::wstring W_BCFAPI_ANNOTATION_TYPE = L"type";
// line_width is shared with the dimension's LINE_WIDTH pair.
inline const std::string N_BCFAPI_ANNOTATION_LINE_WIDTH = "line_width";
inline const std::wstring W_BCFAPI_ANNOTATION_LINE_WIDTH = L"line_width";
inline const std::string N_BCFAPI_ANNOTATION_COLOR = "color";
inline const std::wstring W_BCFAPI_ANNOTATION_COLOR = L"color";
inline const std::string N_BCFAPI_ANNOTATION_LINE_TYPE = "line_type";
inline const std::wstring W_BCFAPI_ANNOTATION_LINE_TYPE = L"line_type";
inline const std::string N_BCFAPI_ANNOTATION_LINE_STARTPOINT_SYMBOL = "line_startpoint_symbol";
inline const std::wstring W_BCFAPI_ANNOTATION_LINE_STARTPOINT_SYMBOL = L"line_startpoint_symbol";
inline const std::string N_BCFAPI_ANNOTATION_LINE_ENDPOINT_SYMBOL = "line_endpoint_symbol";
inline const std::wstring W_BCFAPI_ANNOTATION_LINE_ENDPOINT_SYMBOL = L"line_endpoint_symbol";
inline const std::string N_BCFAPI_ANNOTATION_CHAR_WIDTH = "char_width";
inline const std::wstring W_BCFAPI_ANNOTATION_CHAR_WIDTH = L"char_width";
inline const std::string N_BCFAPI_ANNOTATION_TEXT = "text";
inline const std::wstring W_BCFAPI_ANNOTATION_TEXT = L"text";
inline const std::string N_BCFAPI_ANNOTATION_EXTENDED_DATA = "extended_data";
inline const std::wstring W_BCFAPI_ANNOTATION_EXTENDED_DATA = L"extended_data";

// Dimension.
inline const std::string N_BCFAPI_DIMENSION_FIRST_POINT = "first_point";
inline const std::wstring W_BCFAPI_DIMENSION_FIRST_POINT = L"first_point";
inline const std::string N_BCFAPI_DIMENSION_FIRST_NORMAL = "first_normal";
inline const std::wstring W_BCFAPI_DIMENSION_FIRST_NORMAL = L"first_normal";
inline const std::string N_BCFAPI_DIMENSION_FIRST_VECTOR = "first_vector";
inline const std::wstring W_BCFAPI_DIMENSION_FIRST_VECTOR = L"first_vector";
inline const std::string N_BCFAPI_DIMENSION_FIRST_TYPE = "first_type";
inline const std::wstring W_BCFAPI_DIMENSION_FIRST_TYPE = L"first_type";
inline const std::string N_BCFAPI_DIMENSION_SECOND_POINT = "second_point";
inline const std::wstring W_BCFAPI_DIMENSION_SECOND_POINT = L"second_point";
inline const std::string N_BCFAPI_DIMENSION_SECOND_NORMAL = "second_normal";
inline const std::wstring W_BCFAPI_DIMENSION_SECOND_NORMAL = L"second_normal";
inline const std::string N_BCFAPI_DIMENSION_SECOND_VECTOR = "second_vector";
inline const std::wstring W_BCFAPI_DIMENSION_SECOND_VECTOR = L"second_vector";
inline const std::string N_BCFAPI_DIMENSION_SECOND_TYPE = "second_type";
inline const std::wstring W_BCFAPI_DIMENSION_SECOND_TYPE = L"second_type";
inline const std::string N_BCFAPI_DIMENSION_IS_POINT_TO_POINT = "is_point_to_point";
inline const std::wstring W_BCFAPI_DIMENSION_IS_POINT_TO_POINT = L"is_point_to_point";
// up_vector lacks the camera_ prefix of the viewpoint's camera_up_vector, so the two constants
// name different members.
inline const std::string N_BCFAPI_DIMENSION_UP_VECTOR = "up_vector";
inline const std::wstring W_BCFAPI_DIMENSION_UP_VECTOR = L"up_vector";
inline const std::string N_BCFAPI_DIMENSION_DIR_TO_CAMERA_VECTOR = "dir_to_camera_vector";
inline const std::wstring W_BCFAPI_DIMENSION_DIR_TO_CAMERA_VECTOR = L"dir_to_camera_vector";
inline const std::string N_BCFAPI_DIMENSION_COLOR = "color";
inline const std::wstring W_BCFAPI_DIMENSION_COLOR = L"color";
inline const std::string N_BCFAPI_DIMENSION_LINE_WIDTH = "line_width";
inline const std::wstring W_BCFAPI_DIMENSION_LINE_WIDTH = L"line_width";
inline const std::string N_BCFAPI_DIMENSION_TEXT_HEIGHT = "text_height";
inline const std::wstring W_BCFAPI_DIMENSION_TEXT_HEIGHT = L"text_height";
inline const std::string N_BCFAPI_DIMENSION_FIRST_POINT_SYMBOL = "first_point_symbol";
inline const std::wstring W_BCFAPI_DIMENSION_FIRST_POINT_SYMBOL = L"first_point_symbol";
inline const std::string N_BCFAPI_DIMENSION_SECOND_POINT_SYMBOL = "second_point_symbol";
inline const std::wstring W_BCFAPI_DIMENSION_SECOND_POINT_SYMBOL = L"second_point_symbol";
inline const std::string N_BCFAPI_DIMENSION_ENDPOINT_SYMBOL_HEIGHT = "endpoint_symbol_height";
inline const std::wstring W_BCFAPI_DIMENSION_ENDPOINT_SYMBOL_HEIGHT = L"endpoint_symbol_height";
inline const std::string N_BCFAPI_DIMENSION_EXTENDED_DATA = "extended_data";
inline const std::wstring W_BCFAPI_DIMENSION_EXTENDED_DATA = L"extended_data";

// Sync-object base.
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_GUID = L"guid";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_CREATION_DATE = L"creation_date";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_CREATION_AUTHOR = L"creation_author";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_MODIFIED_DATE = L"modified_date";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_MODIFIED_AUTHOR = L"modified_author";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_NAME = L"name";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_DESCRIPTION = L"description";
// is_deleted differs from the synchronisation object's "deleted" below, so the two constants are
// not interchangeable.
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_IS_DELETED = L"is_deleted";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_AUTHORIZATION = L"authorization";
inline const std::wstring W_BCFAPI_SYNCOBJECTBASE_RETRIEVED_ON = L"retrieved_on";

// Synchronisation object.
inline const std::wstring W_BCFAPI_SYNCHRONIZATIONOBJECT_DATA = L"data";
inline const std::wstring W_BCFAPI_SYNCHRONIZATIONOBJECT_TYPE = L"type";
// The action lists carry kind-specific texts: sync_object_actions, ifcpropertylist_set_actions,
// ifcpropertylist_actions, topic_actions and comment_actions.
inline const std::wstring W_BCFAPI_SYNCHRONIZATIONOBJECT_ACTIONS = L"sync_object_actions";
inline const std::wstring W_BCFAPI_SYNCHRONIZATIONOBJECT_IS_DELETED = L"deleted";

// Property-list set.
inline const std::wstring W_BCFAPI_IFCPROPERTYLISTSET_PROJECTID = L"project_id";
inline const std::wstring W_BCFAPI_IFCPROPERTYLISTSET_ACTIONS = L"ifcpropertylist_set_actions";
// The set's ifcpropertylists_modified_date and the list's data_modified_date are distinct texts,
// and both differ from the plain modified_date of the sync-object base.
inline const std::wstring W_BCFAPI_IFCPROPERTYLISTSET_IFCPROPERTYLISTS_MODIFIED_DATE = L"ifcpropertylists_modified_date";

// Property list.
inline const std::wstring W_BCFAPI_IFCPROPERTYLIST_IFCPROPERTYLISTSET_GUID = L"ifcpropertylist_set_guid";
inline const std::wstring W_BCFAPI_IFCPROPERTYLIST_CONFIG = L"config";
inline const std::wstring W_BCFAPI_IFCPROPERTYLIST_TYPE = L"type";
inline const std::wstring W_BCFAPI_IFCPROPERTYLIST_ACTIONS = L"ifcpropertylist_actions";
inline const std::wstring W_BCFAPI_IFCPROPERTYLIST_DATA_MODIFIED_DATE = L"data_modified_date";

// Property-list data.
inline const std::wstring W_BCFAPI_IFCPROPERTYLISTDATA_IFCPROPERTYLIST_GUID = L"ifcpropertylist_guid";
inline const std::wstring W_BCFAPI_IFCPROPERTYLISTDATA_RETRIEVED_ON = L"retrieved_on";
inline const std::wstring W_BCFAPI_IFCPROPERTYLISTDATA_DATA = L"data";

// Custom fields.
inline const std::wstring W_BCFAPI_CUSTOM_FIELD_11 = L"11";
inline const std::wstring W_BCFAPI_CUSTOM_FIELD_12 = L"12";
inline const std::wstring W_BCFAPI_CUSTOM_FIELD_13 = L"13";
inline const std::wstring W_BCFAPI_CUSTOM_FIELD_14 = L"14";

// Authorisation lists.
inline const std::wstring W_BCFAPI_TOPIC_ACTIONS = L"topic_actions";
// Same text as N_BCFAPI_ISSUE_STATUS and W_BCFAPI_ISSUE_STATUS, so either wide constant finds the
// same member.
inline const std::wstring W_BCFAPI_TOPIC_STATUS = L"topic_status";

// Comment authorisation list.
inline const std::wstring W_BCFAPI_COMMENT_ACTIONS = L"comment_actions";

} // namespace Korvalith_internal
