/*
 * Frees a declaration's two arrays, then clears pointers and counts so that a repeated call is
 * harmless.
 */
#include "gpu/vertex_declaration_record.h"

void DestroyVertexDeclarationContents(VertexDeclaration* declaration) {
    delete[] declaration->inputElements;
    declaration->inputElements = nullptr;
    delete[] declaration->elements;
    declaration->elements = nullptr;
    declaration->inputElementCount = 0;
    declaration->elementCount = 0;
}
