// The capacity of a world: the first request a capacity asks for, the slots and the
// start-up population it gives, the shrinking of a refused request, the range the
// control layer accepts, and the working space that comes with the allocation.
#include <gtest/gtest.h>

#include <vector>

#include "control/control.h"
#include "sim/sim.h"

namespace {
std::vector<size_t> requests;
size_t available;
bool recorded(size_t size) {
  requests.push_back(size);
  return size <= available;
}
}  // namespace

// 524308 bytes before the slots (land offset 327680 + 196628), 65576 bytes a slot; a
// refused request shrinks to (size * 3) >> 2 until it falls below 3,540,560 bytes.
TEST(Capacity, RequestsOfACapacityAndTheirShrinking) {
  struct row {
    uint32_t capacity;
    std::vector<size_t> sizes;
  };
  const row rows[] = {
      {8, {1048916}},  // 786687, the next, is below the least: one request only
      {151, {10426284, 7819713, 5864784, 4398588}},
      {0, {10485760, 7864320, 5898240, 4423680}},
      {20000, {1312044308, 984033231, 738024923, 553518692, 415139019, 311354264, 233515698,
               175136773,  131352579, 98514434,  73885825,  55414368,  41560776,  31170582,
               23377936,   17533452,  13150089,  9862566,   7396924,   5547693,   4160769}},
  };
  for (const row& r : rows) {
    world w;
    w.capacity_request = r.capacity;
    requests.clear();
    available = 0;
    w.new_hook = recorded;
    control_init(&w, control_start::first, 1);
    w.new_hook = nullptr;
    EXPECT_FALSE(control_started(&w));
    EXPECT_EQ(requests, r.sizes) << "capacity " << r.capacity;
  }
}

// Exactly the slots asked for, a quarter of them alive, the brain blocks after the
// slots; the capacity holds for every later start.
TEST(Capacity, ExactSlotsAndAQuarterAlive) {
  for (uint32_t capacity : {8u, 9u, 151u, 152u, 1000u}) {
    world w;
    ASSERT_TRUE(control_capacity_request(&w, capacity));
    EXPECT_EQ(control_capacity_requested(&w), capacity);
    control_init(&w, control_start::first, 305419896);
    ASSERT_TRUE(control_started(&w));
    EXPECT_EQ(w.sim.max_beings, capacity);
    EXPECT_EQ(w.sim.number_beings, capacity / 4);
    const being_record& last = w.sim.beings[capacity - 1];
    EXPECT_EQ(being_brain(&w, &last), w.offbuffer + 524308 + 40 * capacity + 65536 * (capacity - 1));
    control_init(&w, control_start::new_island, 9);
    EXPECT_EQ(w.sim.max_beings, capacity);
    EXPECT_EQ(w.sim.number_beings, capacity / 4);
    control_init(&w, control_start::first, 9);  // a repeated first start asks again
    EXPECT_EQ(w.sim.max_beings, capacity);
  }
}

// 1500 slots ask for 98,888,308 bytes; refused, 74,166,231 are granted, which carve
// (74166231 - 524308) / 65576 = 1123 slots (remainder 75), and 280 beings start.
TEST(Capacity, RefusedRequestShrinksAsTheDefaultDoes) {
  world w;
  ASSERT_TRUE(control_capacity_request(&w, 1500));
  requests.clear();
  available = 80000000;
  w.new_hook = recorded;
  control_init(&w, control_start::first, 305419896);
  w.new_hook = nullptr;
  ASSERT_TRUE(control_started(&w));
  EXPECT_EQ(requests[0], 98888308u);
  EXPECT_EQ(requests[1], 74166231u);
  EXPECT_EQ(control_capacity(&w), 1123u);
  EXPECT_EQ(control_capacity_requested(&w), 1500u);
  EXPECT_EQ(control_population(&w), 280u);
  EXPECT_EQ(requests[2], sizeof(being_note) * 1123);  // the notes and the working space for what was had
  EXPECT_EQ(requests[3], sim_space_bytes(1123));
}

TEST(Capacity, ControlAcceptsEightToTwentyThousandOrTheDefault) {
  world w;
  EXPECT_EQ(control_capacity_requested(&w), 151u);
  for (uint32_t bad : {1u, 7u, 20001u, 4000000000u}) {
    EXPECT_FALSE(control_capacity_request(&w, bad));
    EXPECT_EQ(w.capacity_request, 0u);
  }
  EXPECT_TRUE(control_capacity_request(&w, 8));
  EXPECT_TRUE(control_capacity_request(&w, 20000));
  EXPECT_EQ(control_capacity_requested(&w), 20000u);
  EXPECT_TRUE(control_capacity_request(&w, 0));
  EXPECT_EQ(control_capacity_requested(&w), 151u);
}

// Without its notes or its working space a world is not made: what was had is given
// back. The requests come in this order: allocation, notes, working space.
TEST(Capacity, RefusedWorkingSpaceMakesNoWorld) {
  static size_t refused;
  for (const size_t refuse : {sizeof(being_note) * 151, sim_space_bytes(151)}) {
    world w;
    requests.clear();
    refused = refuse;
    w.new_hook = [](size_t size) {
      requests.push_back(size);
      return size != refused;
    };
    control_init(&w, control_start::first, 1);
    w.new_hook = nullptr;
    EXPECT_FALSE(control_started(&w));
    EXPECT_EQ(w.sim.max_beings, 0u);
    EXPECT_EQ(w.sim.beings, nullptr);
    EXPECT_EQ(w.notes, nullptr);
    EXPECT_EQ(requests.back(), refuse);
    EXPECT_EQ(requests.front(), SIM_WORK_SIZE);
  }
}
