#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "simulator/step_pacer.h"
#include "simulator/world.h"

namespace velmora {

// Steps the world in wall time: once per world second at the given rate, timed from the start
// so that it does not drift. A batch of steps stops after a short time budget, so a large world
// at a high rate falls behind instead of starving the bus.
class WorldDriver : public QObject {
 public:
  WorldDriver(velmora::World& world, double rate, QObject* parent = nullptr);

  void Start();

 private:
  void Advance();

  velmora::World& world_;
  velmora::StepPacer pacer_;
  QElapsedTimer clock_;
  QTimer timer_;
};

}  // namespace velmora
