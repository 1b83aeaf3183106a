#include "gpu/buffer_upload.h"

#include <cstring>

#include "base/log.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/render_thread_state.h"

using namespace plume;

void UnlockBuffer(GuestBuffer* buffer, bool staged) {
    if (!buffer || !buffer->buffer || !buffer->data || staged) return;
    Error error;
    std::unique_ptr<RenderBuffer> temporary =
        HostDevice->device->createBuffer(RenderBufferDesc::UploadBuffer(buffer->byteSize), &error);
    if (!temporary) return; // the kit has told why
    void* mapped = temporary->map();
    if (!mapped) return;
    std::memcpy(mapped, buffer->data, buffer->byteSize);
    temporary->unmap();
    RenderCommandList* list = CurrentFrameList();
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier {buffer->buffer, RenderBufferAccess::WRITE});
    list->copyBufferRegion(buffer->buffer->at(0), temporary->at(0), buffer->byteSize);
    list->barriers(RenderBarrierStage::GRAPHICS, RenderBufferBarrier {buffer->buffer, RenderBufferAccess::READ});
    RetireWithFrameSlot(std::move(temporary));
}
