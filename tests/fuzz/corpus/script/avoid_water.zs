/* Keep out of the sea. Each being reads the water measure of the land about two
   cells ahead (biology_water is above 64 over water); when water lies ahead it
   looks half left and half right and turns to the drier side. It walks at a
   steady pace with a small random wobble, and eats when hungry on land. */

/* The water measure at the point two cells out in the direction facing + turn,
   into wet. The test point is kept on the island. */
function(ahead){
  vector_angle=facing+turn;
  dx=vector_x/6;
  dy=vector_y/6;
  test_x=location_x+dx;
  test_y=location_y+dy;
  if(test_x<0){test_x=0;}
  if(test_x>16383){test_x=16383;}
  if(test_y<0){test_y=0;}
  if(test_y>16383){test_y=16383;}
  biology_operator=biology_water;
  wet=biology_output;
}

function(being){
  turn=0;
  run(ahead);
  if(wet>64){
    turn=0-32;
    run(ahead);
    left=wet;
    turn=32;
    run(ahead);
    right=wet;
    if(left<right){facing=facing-32;}
    if(left>=right){facing=facing+32;}
  }
  speed=14;
  w=random%7;
  w=w-3;
  facing=facing+w;

  if(energy<hungry){
    if(location_z>=water_level){
      speed=0;
      energy=energy+240;
    }
  }
}
