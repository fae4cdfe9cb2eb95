/* Let the brain steer. A being turns towards the busier half of its brain,
   comparing the cells (8, 15, 15) and (23, 15, 15), and walks the faster the
   higher its centre cell (15, 15, 15) stands. When it is hungry it marks its
   centre cell with 255, stops, and eats if it stands on land. */

function(being){
  brain_y=15;
  brain_z=15;
  brain_x=8;
  left=brain_value;
  brain_x=23;
  right=brain_value;
  brain_x=15;
  centre=brain_value;

  if(left>right){facing=facing-3;}
  if(right>left){facing=facing+3;}
  speed=centre>>3;
  if(speed<4){speed=4;}
  if(location_z<water_level){speed=12;}

  if(energy<hungry){
    brain_value=255;
    if(location_z>=water_level){
      speed=0;
      energy=energy+240;
    }
  }
}
