#pragma once

#include "MultiSetGetWorker.h"

namespace Tarvinox {

/// "publish": the new values of subscribed parameters, sent as a command to a subscriber;
/// the reply carries no entries (`@publish {}`, or the word alone).
class MultiPublishValue : public MultiSetGetWorker {
public:
    /// `replaceable`: a queued "publish" of the same parameters and formats may be replaced
    /// by this one, so a slow peer gets the latest value rather than every one.
    explicit MultiPublishValue(bool replaceable);

    const char* CommandName() const override { return "publish"; }
    /// A new, empty, replaceable "publish".
    MultiSetGetWorker* Factory() const override;
};

}  // namespace Tarvinox

/// A new, replaceable MultiPublishValue, for the command-word map.
Tarvinox::Message* CreatePublish();
