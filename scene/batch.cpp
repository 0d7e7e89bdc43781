/*
 * Gathers vertices sent to the sink into one open glBegin, moving each by the current transform on
 * the CPU. Call beginBatch, setBatchTransform before each piece, then endBatch. Primitives of
 * another mode than the batch's are left out.
 */
#include "scene/batch.h"
#include "scene/geometry.h"

namespace {

unsigned batchMode = GL_QUADS;
bool passing = false; // the builder's current primitive has the batch's mode
Affine transform;

void batchBegin(unsigned mode) { passing = mode == batchMode; }
void batchColor(float r, float g, float b) { glColor3f(r, g, b); } // legal inside the open batch
void batchVertex(float x, float y, float z) {
    if (passing) transform.vertex(x, y, z);
}
void batchEnd() { passing = false; }

const VertexSink batchSink = {batchBegin, batchColor, batchVertex, batchEnd};

} // namespace

void beginBatch(unsigned mode) {
    batchMode = mode;
    passing = false;
    transform = Affine();
    // Must come before glBegin, as GL refuses matrix calls inside an open batch.
    glLoadIdentity();
    glBegin(mode);
    setVertexSink(&batchSink);
}

void setBatchTransform(const Affine& next) { transform = next; }

void endBatch() {
    setVertexSink(nullptr);
    glEnd();
}
