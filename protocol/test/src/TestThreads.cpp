/*
 * Lets five threads compete for one mutex that each holds for two seconds, so their messages
 * appear one at a time and the run lasts at least ten seconds. Joining them all keeps the closing
 * text last.
 */
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "InterfaceTests.h"
#include "TestConsole.h"
#include "UnitTests.h"

std::mutex g_mutex;

void TestThreadMain(int number) {
    // Held through the sleep; the order of the threads is not fixed.
    const std::lock_guard<std::mutex> hold(g_mutex);
    std::cout << "Thread " << number << " has FILES mutex for two seconds" << '\n' << std::flush;
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

void TestThreads() {
    WriteRule();
    std::cout << "Testing Mutex and Thread Functions" << '\n';
    WriteRule();
    std::cout << '\n' << '\n' << "Creating five threads to wait for shared resource ..." << '\n' << '\n';
    std::vector<std::thread> threads;
    for (int number = 0; number < 5; ++number) threads.emplace_back(TestThreadMain, number);
    for (std::thread& thread : threads) thread.join();
    std::cout << '\n' << "End of mutex and thread tests" << '\n' << '\n';
    Prompt();
}
