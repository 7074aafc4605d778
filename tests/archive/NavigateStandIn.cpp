// Page addressing belongs to another part of the core; here a reload only has to reach the
// web view. Weak, so that the real one wins wherever the core provides it.
#include "Request.h"
#include "WebView.h"

__attribute__((weak)) void TRequest::Navigate()
{
    if (Browser)
        Browser->Navigate(BaseUrl);
}
