// The file operations on the global world `sim`: what the file commands of the front
// ends and the runner call. The work is done on an explicit world in file.cpp and
// xml.cpp, so that those can be driven on any record set.
#include "files/file.h"

uint8_t* sim_fileout(int32_t* length) { return file_out(&sim, length); }

int32_t sim_filein(uint8_t* contents, int32_t length) { return file_in(&sim, contents, length); }

uint8_t* sim_fileoutXML(int32_t* length) { return file_out_xml(&sim, length); }

int32_t sketch_XML_buff(io_buffer* buffer, const void* record, int32_t part) {
  return file_xml_part(buffer, record, sim.land, part);
}
