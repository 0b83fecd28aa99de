#pragma once
#include <string>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Host;
struct ReviewPageContent;  // formats/reviewpage/ReviewPage.h

// What the review page of the host's scene shows: every mesh, standing on
// the scene's up direction, and for each skin cluster every joint's
// weights as the skinTint command colours them, got by running the command
// for each joint (sweepJointColours). fileName and written go into the
// page as they are. The scene's colours and the selection are as they
// were afterwards. Fails when the command is not loaded, the scene has no
// mesh, or the command fails for a joint.
Result<ReviewPageContent> gatherReviewPage(Host& host, const std::string& fileName, const std::string& written,
                                           const ProgressFunction& progress = {});

// Writes the review page of the host's scene (writeReviewPage) to path,
// whole or not at all, named after the file and dated now (UTC).
Status writeReviewPageFile(Host& host, const std::string& path);

// How save and skinhost -o save: a review page for a name ending in .html,
// otherwise the scene in the format the extension names (writeSceneFile).
Status saveSceneFile(Host& host, const std::string& path);

}  // namespace host
