// The OpenCL entry points the engine uses. Nothing links the OpenCL runtime: OpenCLManager::loadLibrary
// loads it at run time and resolves these pointers by name. The headers give the types and constants only.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 110
#endif
#include <CL/cl.h>

// The 22 entry points in the order in which they are resolved, plus the event release that keeps finished
// runs from accumulating event objects (resolved quietly; a runtime without it only keeps its events).
//
// The product only ever fills this table from the runtime. Tests may replace single entries with recording
// or failing wrappers (and put the saved entry back afterwards).
struct MP_OpenCLApi {
    decltype(&::clGetPlatformIDs) clGetPlatformIDs = nullptr;
    decltype(&::clGetPlatformInfo) clGetPlatformInfo = nullptr;
    decltype(&::clGetDeviceIDs) clGetDeviceIDs = nullptr;
    decltype(&::clGetDeviceInfo) clGetDeviceInfo = nullptr;
    decltype(&::clCreateContext) clCreateContext = nullptr;
    decltype(&::clReleaseContext) clReleaseContext = nullptr;
    decltype(&::clCreateProgramWithSource) clCreateProgramWithSource = nullptr;
    decltype(&::clBuildProgram) clBuildProgram = nullptr;
    decltype(&::clGetProgramBuildInfo) clGetProgramBuildInfo = nullptr;
    decltype(&::clReleaseProgram) clReleaseProgram = nullptr;
    decltype(&::clCreateCommandQueue) clCreateCommandQueue = nullptr;
    decltype(&::clReleaseCommandQueue) clReleaseCommandQueue = nullptr;
    decltype(&::clEnqueueWriteBuffer) clEnqueueWriteBuffer = nullptr;
    decltype(&::clEnqueueReadBuffer) clEnqueueReadBuffer = nullptr;
    decltype(&::clCreateBuffer) clCreateBuffer = nullptr;
    decltype(&::clReleaseMemObject) clReleaseMemObject = nullptr;
    decltype(&::clCreateKernel) clCreateKernel = nullptr;
    decltype(&::clSetKernelArg) clSetKernelArg = nullptr;
    decltype(&::clEnqueueNDRangeKernel) clEnqueueNDRangeKernel = nullptr;
    decltype(&::clReleaseKernel) clReleaseKernel = nullptr;
    decltype(&::clFlush) clFlush = nullptr;
    decltype(&::clFinish) clFinish = nullptr;

    decltype(&::clReleaseEvent) clReleaseEvent = nullptr;

    // True when all 22 entry points are resolved.
    bool complete() const {
        return clGetPlatformIDs && clGetPlatformInfo && clGetDeviceIDs && clGetDeviceInfo &&
               clCreateContext && clReleaseContext && clCreateProgramWithSource && clBuildProgram &&
               clGetProgramBuildInfo && clReleaseProgram && clCreateCommandQueue && clReleaseCommandQueue &&
               clEnqueueWriteBuffer && clEnqueueReadBuffer && clCreateBuffer && clReleaseMemObject &&
               clCreateKernel && clSetKernelArg && clEnqueueNDRangeKernel && clReleaseKernel && clFlush &&
               clFinish;
    }
};
