/*
 * Publishing and conflict checks without a server connection. Both calls raise the same
 * ConnectionProblem exception, so the handler is never called and out is left untouched.
 */
#include "KV_IBcfService.h"

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"

namespace Korvalith_internal {

bool KV_IBcfService::PublishIssue(KV_Issue*)
{
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

void KV_IBcfService::GetIssueConflictStatus(const KV_Issue*,
                                            bool (KV_Issue::*)(const KV_OperationStatus&, const std::string&,
                                                               std::string&) const,
                                            std::string&)
{
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

} // namespace Korvalith_internal
