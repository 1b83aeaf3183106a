/*
 * Releases what shader and declaration records own, leaving the records themselves allocated.
 * Pointers and counts are cleared too, so a second call frees nothing twice.
 */
#include "gpu/translate/shader_records.h"

#include <cstdlib>

void DestroyGuestShaderContents(GuestShader* shader) {
    delete shader->shader;
    shader->shader = nullptr;
    for (uint32_t i = 0; i < shader->variantCount; ++i) delete shader->variants[i];
    delete[] shader->variants;
    shader->variants = nullptr;
    shader->variantCount = 0;
}

void DestroyVertexDeclarationContents(GuestVertexDeclaration* declaration) {
    std::free(declaration->elements);
    declaration->elements = nullptr;
    declaration->elementCount = 0;
    std::free(declaration->patchRecords);
    declaration->patchRecords = nullptr;
}
