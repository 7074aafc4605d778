#include "Request.h"

namespace
{
TRequest *TheRequest = nullptr;
}

TRequest::TRequest() = default;

// The one TRequest lives until the process ends; tests create and destroy their own.
TRequest::~TRequest() = default;

TRequest *Request()
{
    return TheRequest;
}

void SetRequest(TRequest *request)
{
    TheRequest = request;
}
