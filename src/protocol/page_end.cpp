/*
 * Reads a page's end after refusing a non-object, which members::pageEnd would report as having no
 * further page.
 */
#include "protocol/page_end.h"

#include "protocol/malformed_message.h"
#include "protocol/members.h"

namespace mnemara::protocol {

PageEnd readPageEnd(const Json &page)
{
    if (!page.is_object())
        throw MalformedMessage("a page is not an object");
    return members::pageEnd(page);
}

} // namespace mnemara::protocol
