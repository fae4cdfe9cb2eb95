/* Seek high ground. Each being compares the height of the land three cells
   ahead of it, to the left, straight on and to the right, turns towards the
   higher side and stops once nothing around is higher than where it stands.
   A hungry being standing still on land eats. */

/* The height three cells out in the direction facing + turn, into h. The test
   point is kept on the island: reading the land off it would drop the script. */
function(look){
  vector_angle=facing+turn;
  dx=vector_x/4;
  dy=vector_y/4;
  test_x=location_x+dx;
  test_y=location_y+dy;
  if(test_x<0){test_x=0;}
  if(test_x>16383){test_x=16383;}
  if(test_y<0){test_y=0;}
  if(test_y>16383){test_y=16383;}
  h=test_z;
}

function(being){
  turn=0-24;
  run(look);
  left=h;
  turn=0;
  run(look);
  ahead=h;
  turn=24;
  run(look);
  right=h;
  here=location_z;

  if(left>right){facing=facing-6;}
  if(right>left){facing=facing+6;}
  speed=10;
  if(here>=ahead){
    if(here>=left){
      if(here>=right){speed=0;}
    }
  }
  if(energy<hungry){
    if(speed==0){energy=energy+240;}
  }
}
